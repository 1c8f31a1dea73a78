#include "PrintGame.h"

#include "Globals.h"
#include "GlobalsWidgets.h"
#include "Numbers.h"
#include "PlotDrawing.h"
#include "PlotText.h"
#include "PrintMatrix.h"
#include "PrintPlot.h"
#include "UiServices.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

const QColor kBlack(0x00, 0x00, 0x00);

constexpr int kPlotPoints = 250;
constexpr int kPictureWidth = 511;
constexpr int kPictureHeight = 211;

void drawLeft(QPainter& g, const QString& text, int x, int y) { g.drawText(x, y, text); }

// A rule one unit high covering x0..x1 on row y.
void rule(QPainter& g, int x0, int x1, int y) { plotpx::hLine(g, x0, x1, y, kBlack); }

void swatch(QPainter& g, bool areas, int x, int top, const QColor& color)
{
    if (areas) {
        g.save();
        g.setRenderHint(QPainter::Antialiasing, true);
        g.setPen(Qt::NoPen);
        g.setBrush(color);
        g.drawEllipse(QRectF(x, top, 12, 12));
        g.restore();
    } else {
        plotpx::hLine(g, x, x + 12, top + 6, color);
    }
    g.setPen(kBlack);
}

QImage printedPlot(const GameCore& game)
{
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    if (game.RoleCount < 2)
        PrintPlotSymm(p, game, kPlotPoints, 5, false);
    else
        PrintPlotAsymm(p, game, kPlotPoints, 5, false);
    return picture;
}

// Notes with Mac or Windows line ends print their lines apart too.
QString normalisedLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Wrapped to width, the first baseline at (x, y); lines starting below
// bottom are not laid out at all.
void drawWrapped(QPainter& g, const QString& text, int x, int y, int width, int bottom)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(g.font(), g.device());
    double top = y - metrics.ascent();
    for (const QString& paragraph : normalisedLineEnds(text).split(u'\n')) {
        if (top > bottom)
            return;
        QTextLayout layout(paragraph, g.font(), g.device());
        layout.setTextOption(option);
        layout.beginLayout();
        double lineTop = 0;
        while (top + lineTop <= bottom) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lineTop));
            lineTop += line.height();
        }
        layout.endLayout();
        layout.draw(&g, QPointF(x, top));
        top += std::max(lineTop, metrics.height());
    }
}

void proportionsBlock(QPainter& g, const GameCore& game, const Array<double>& weights, int role, int x,
                      int& y, int LH)
{
    const int n = game.StrategyCount;
    double sum = 0;
    double largest = weights.at(0);
    for (int i = 0; i < n; ++i) {
        sum += weights.at(i);
        largest = std::max(largest, weights.at(i));
    }
    // The numbers end at x + D, D the width of the largest weight as a whole
    // number; a wider weight (2.5 beside 3) widens the column, so no number
    // runs into its label.
    double D = Globals::TextWidth(g, QString::number(toInt32(largest)));
    for (int i = 0; i < n; ++i)
        D = std::max(D, Globals::TextWidth(g, numberToText(weights.at(i))));
    const int32_t right = x + toInt32(D);
    for (int i = 0; i < n; ++i) {
        y += LH;
        Globals::DrawStringR(g, game.MakeStrategyLabel(role, i, false) + QStringLiteral(" = "), x, y);
        Globals::DrawStringR(g, numberToText(weights.at(i)), right, y);
        drawLeft(g, formatPattern(weights.at(i) / sum, QStringLiteral("\\ \\(###.0%\\)")), right, y);
    }
}

// Where the page is being written: the left margin x, the baseline y that
// moves down section by section, the width between the rules' ends, the last
// row of the printable area and the line height of the page's font.
struct PageCursor {
    int x = 0;
    int y = 0;
    int width = 0;
    int bottom = 0;
    int lineHeight = 0;
};

// The font, pen and margins of the page; y starts at the top margin.
PageCursor setUpPage(QPainter& g, const PrintPageMetrics& page)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(9);
    font.setBold(false);
    font.setItalic(false);
    g.setFont(font);
    g.setPen(QPen(kBlack, 1));
    g.setBrush(Qt::NoBrush);
    PageCursor c;
    c.lineHeight = QFontMetrics(g.font(), g.device()).height() + 1;
    c.width = toInt32(page.paperWidth - 72 - 32);
    c.x = toInt32(std::max(0.0, 72 - std::abs(page.leftOffset)));
    c.y = toInt32(std::max(0.0, 36 - std::abs(page.topOffset)));
    c.bottom = page.height;
    return c;
}

// Title left, date right, over a rule.
void printHeading(QPainter& g, PageCursor& c, const QString& title, const QString& date)
{
    c.y += c.lineHeight;
    setBold(g, true);
    drawLeft(g, title, c.x, c.y);
    Globals::DrawStringR(g, date, c.x + c.width, c.y);
    c.y += 4;
    rule(g, c.x, c.x + c.width, c.y);
    c.y += c.lineHeight;
}

// The y-axis titles and labels left of a plot whose left edge is X0 and top
// is the cursor's y.
void printYAxis(QPainter& g, const PageCursor& c, const GameCore& game, int X0)
{
    const int y = c.y;
    const int LH = c.lineHeight;
    const auto yLabel = [&](int i, double baseline) {
        Globals::DrawStringR(g, formatPattern(1 - i / 5.0, QStringLiteral("0.0")), X0 - 2, toInt32(baseline));
    };
    if (game.RoleCount < 2) {
        setBold(g, true);
        Globals::DrawStringU(g, QStringLiteral("Proportion"), X0 - 20, y + 95, 4);
        setBold(g, false);
        for (int i = 0; i <= 5; ++i)
            yLabel(i, (y + 36 * i) + LH / 2.0 + 1);
    } else {
        setBold(g, true);
        Globals::DrawStringU(g, game.MakeRoleLabel(0), X0 - 20, y + 50, 4);
        Globals::DrawStringU(g, game.MakeRoleLabel(1), X0 - 20, y + 140, 4);
        setBold(g, false);
        for (int i = 0; i <= 5; ++i)
            yLabel(i, (y + 18 * i) + LH / 2.0 + 1);
        // The upper panel's "0.0" stands on the shared middle line.
        for (int i = 1; i <= 5; ++i)
            yLabel(i, (y + 90 + 18 * i) + LH / 2.0 + 1);
    }
}

// Y-axis title and labels, then the picture, then the x-axis labels.
void printPlotAndAxes(QPainter& g, PageCursor& c, const GameCore& game, const QImage& picture)
{
    const int LH = c.lineHeight;
    const int X0 = c.x + 45;
    printYAxis(g, c, game, X0);
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Stored as drawn: a PDF printer would otherwise keep it as a JPEG, with
    // grey ringing beside every edge of a picture of a few flat greys.
    g.setRenderHint(QPainter::LosslessImageRendering, true);
    g.drawImage(QRect(X0, c.y, 459, 189), picture);
    g.restore();
    c.y += 189;
    setBold(g, false);

    for (int i = 0; i <= 5; ++i)
        Globals::DrawStringC(g, numberToText((i * 250.0 * game.GenPerPoint) / 5), X0 + 5 + 90 * i,
                             c.y + LH - 2, false);
    setBold(g, true);
    Globals::DrawStringC(g, QStringLiteral("Generation"), X0 + 230, c.y + 2 * LH, false);
    setBold(g, false);
    c.y = c.y + 2 * LH + 8;
}

// A swatch and a name per strategy: three to a row for one role, one row per
// role for two.
void printLegend(QPainter& g, PageCursor& c, const GameCore& game)
{
    const int n = game.StrategyCount;
    const int L = c.x;
    const int LH = c.lineHeight;
    int& y = c.y;
    if (game.RoleCount < 2) {
        int x = L + 45;
        for (int i = 0; i < n; ++i) {
            if (i == 3) {
                y += 18;
                x = L + 45;
            }
            swatch(g, game.PlotAreas, x, y, Globals::GrayArray(game.StrategyColorNum1.at(i)));
            drawLeft(g, game.MakeStrategyLabel(0, i, false), x + 16, y + LH - 1);
            x += 100;
        }
    } else {
        int x = L + 105;
        setBold(g, true);
        Globals::DrawStringR(g, game.MakeRoleLabel(0) + QStringLiteral(":"), x - 8, y + LH - 2);
        Globals::DrawStringR(g, game.MakeRoleLabel(1) + QStringLiteral(":"), x - 8, y + 18 + LH - 2);
        setBold(g, false);
        for (int i = 0; i < n; ++i) {
            swatch(g, game.PlotAreas, x, y, Globals::GrayArray(game.StrategyColorNum1.at(i)));
            swatch(g, game.PlotAreas, x, y + 18, Globals::GrayArray(game.StrategyColorNum2.at(i)));
            drawLeft(g, game.MakeStrategyLabel(0, i, false), x + 16, y + LH - 1);
            drawLeft(g, game.MakeStrategyLabel(1, i, false), x + 16, y + 18 + LH - 1);
            x += 100;
        }
        y += 18;
    }
    y += LH;
}

void printMutation(QPainter& g, PageCursor& c, const GameCore& game)
{
    if (game.Mutation.Use) {
        drawLeft(g, QStringLiteral("*") + game.Mutation.Info + QStringLiteral("."), c.x + 40,
                 c.y + 2 * c.lineHeight);
        c.y += 2 * c.lineHeight;
    }
}

// Under a rule, one matrix per role; the matrix switches bold off itself.
void printMatrices(QPainter& g, PageCursor& c, const GameCore& game)
{
    const int L = c.x;
    const int LH = c.lineHeight;
    int& y = c.y;
    y += 2 * LH;
    rule(g, L, L + c.width, y);
    setBold(g, true);
    drawLeft(g, QStringLiteral("Matrix"), L, y + LH);
    if (game.RoleCount < 2) {
        y = PrintMatrix(g, game, QString(), 1, 1, L + 256, y + LH + 4);
    } else {
        y = PrintMatrix(g, game, game.MakeRoleLabel(0), 1, 2, L + 256, y + LH + 4);
        y = PrintMatrix(g, game, game.MakeRoleLabel(1), 2, 1, L + 256, y + LH + 4);
    }
}

// The heads of the two columns below, under a rule; the cursor's y stays on
// the rule, where both columns take their top.
void printColumnHeads(QPainter& g, PageCursor& c)
{
    const int L = c.x;
    const int LH = c.lineHeight;
    c.y += 2 * LH;
    const int S = c.y;
    rule(g, L, L + c.width, S);
    setBold(g, true);
    drawLeft(g, QStringLiteral("Variables"), L, S + LH);
    drawLeft(g, QStringLiteral("Initial Proportions"), L + 250, S + LH);
    setBold(g, false);
}

// Variables and parameters: labels end at x, values start there. Returns the
// last line's baseline.
int printParameters(QPainter& g, const PageCursor& c, const GameCore& game)
{
    const int S = c.y;
    const int LH = c.lineHeight;
    const int x = c.x + 150;
    int y = S + 2 * LH - 6;
    bool anyVariable = false;
    const auto parameter = [&](const QString& label, const QString& value) {
        Globals::DrawStringR(g, label, x, y);
        drawLeft(g, value, x, y);
    };
    for (int i = 0; i <= 5; ++i) {
        const QString& name = game.Variable.at(i);
        if (name.isEmpty())
            continue;
        anyVariable = true;
        y += LH;
        const QString& definition = game.VariableDef.at(i);
        const QString label = definition.isEmpty()
            ? name + QStringLiteral(" = ")
            : name + QStringLiteral(" (") + definition + QStringLiteral(") = ");
        parameter(label, numberToText(game.VariableVal.at(i)));
    }
    y = anyVariable ? y + 2 * LH - 6 : S + 3 * LH - 6;
    parameter(QStringLiteral("baseline fitness = "), numberToText(game.Baseline));
    if (game.Related) {
        y += LH;
        parameter(QStringLiteral("relatedness = "), numberToText(game.Relatedness));
    }
    if (game.MinFrequencyUsed) {
        y += LH;
        parameter(QStringLiteral("minimum frequency = "),
                  formatPattern(game.MinFrequency, QStringLiteral("0.########")));
    }
    return y;
}

// Initial proportions, level with the first variable line. Returns the last
// line's baseline.
int printProportions(QPainter& g, const PageCursor& c, const GameCore& game)
{
    const int S = c.y;
    const int LH = c.lineHeight;
    const int x = c.x + 350;
    int y = S + 2 * LH - 6;
    if (game.RoleCount < 2) {
        proportionsBlock(g, game, game.Proportions1, 0, x, y, LH);
    } else {
        y += LH;
        Globals::DrawStringC(g, game.MakeRoleLabel(0), x + 10, y, false);
        proportionsBlock(g, game, game.Proportions1, 0, x, y, LH);
        y = y + 2 * LH - 6;
        Globals::DrawStringC(g, game.MakeRoleLabel(1), x + 10, y, false);
        proportionsBlock(g, game, game.Proportions2, 1, x, y, LH);
    }
    return y;
}

// Notes, or a closing rule below the two columns.
void printNotes(QPainter& g, const PageCursor& c, const GameCore& game)
{
    const int L = c.x;
    const int LH = c.lineHeight;
    const int y = c.y + 2 * LH;
    rule(g, L, L + c.width, y);
    if (!game.GameNotes.isEmpty()) {
        setBold(g, true);
        drawLeft(g, QStringLiteral("Notes"), L, y + LH);
        setBold(g, false);
        const int H = c.bottom;
        g.save();
        g.setClipRect(QRect(0, 0, std::numeric_limits<int>::max() / 2, H));
        drawWrapped(g, game.GameNotes, L + 30, y + 3 * LH, 450, H);
        g.restore();
        rule(g, L, L + c.width, H - 1);
    }
}

} // namespace

PrintPageMetrics printPageMetrics(const QPrinter& printer)
{
    const QRectF paper = printer.paperRect(QPrinter::Point);
    const QRectF page = printer.pageRect(QPrinter::Point);
    PrintPageMetrics metrics;
    metrics.leftOffset = paper.left() - page.left();
    metrics.topOffset = paper.top() - page.top();
    metrics.paperWidth = paper.width();
    metrics.height = toInt32(page.height());
    return metrics;
}

QString PrintDateText(const GameCore& game, const QDateTime& now)
{
    QDateTime date = now;
    if (!game.GameFile.isEmpty()) {
        const QFileInfo file(game.GameFile);
        if (file.exists())
            date = file.lastModified();
    }
    return QLocale().toString(date.date(), QLocale::ShortFormat);
}

void PrintPage(QPainter& g, const GameCore& game, const PrintPageMetrics& page, const QString& title,
               const QString& date)
{
    // The plot first: a table too small for it fails before the page holds
    // anything.
    const QImage picture = printedPlot(game);

    PageCursor c = setUpPage(g, page);
    printHeading(g, c, title, date);
    printPlotAndAxes(g, c, game, picture);
    printLegend(g, c, game);
    printMutation(g, c, game);
    printMatrices(g, c, game);
    printColumnHeads(g, c);
    const int parametersEnd = printParameters(g, c, game);
    const int proportionsEnd = printProportions(g, c, game);
    c.y = std::max(parametersEnd, proportionsEnd);
    printNotes(g, c, game);
}

void PrintGame(QWidget* window, GameCore& game)
{
    const QString label = QStringLiteral("PrintGame");
    try {
        const QDateTime now = QDateTime::currentDateTime();
        QPrinter printer(QPrinter::HighResolution);
        if (!UiServices::instance().printDialog(printer, window))
            return;
        if (game.FrequenciesShort())
            game.RecalculateFrequencies();
        const QString title = Globals::GetWindowTitle(window);
        const QString date = PrintDateText(game, now);
        const PrintPageMetrics page = printPageMetrics(printer);
        {
            // A dry run first: a game that cannot be printed fails here,
            // before the printer has begun a page that would come out half
            // drawn.
            QPicture dryRun;
            QPainter g(&dryRun);
            PrintPage(g, game, page, title, date);
        }
        QPainter g;
        if (!g.begin(&printer))
            throw ReportableError(
                QStringLiteral("The game could not be printed: the printer could not be opened."));
        try {
            const double scale = printer.resolution() / 72.0;
            g.scale(scale, scale);
            PrintPage(g, game, page, title, date);
        } catch (...) {
            printer.abort();
            g.end();
            throw;
        }
        if (!g.end())
            throw ReportableError(
                QStringLiteral("The game could not be printed: the page could not be completed."));
    } catch (...) {
        reportInternalError(label, std::current_exception());
    }
}
