/*
 * Builds the line under the plot as a list of runs, each holding text, a colour and a pixel size,
 * and paints them with PlotReadoutLabel. PlotReportUpdate builds the runs for the pointer and
 * hides the label when there are none. Otherwise it sizes the label with readoutWidth and
 * right-aligns it against the plot. Adjacent pieces of equal colour and size merge into one run,
 * and a leading "<" or ">" of a frequency gets its own smaller run.
 */
#include "PlotReadout.h"

#include "GameCore.h"
#include "Globals.h"
#include "Numbers.h"
#include "PlotText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kBlack(0, 0, 0);
constexpr int kTextSize = 12;
constexpr int kMarkSize = 9; // the "<" and ">" of a frequency near 0 or 1

void append(QList<ReadoutRun>& runs, const QString& text, const QColor& color, int size = kTextSize)
{
    // Empty text adds nothing, and text of the last run's colour and size joins it; e.g. a black
    // "]" followed by a black " [" becomes the one run "] [".
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().color == color && runs.last().size == size)
        runs.last().text += text;
    else
        runs.append({text, color, size});
}

QString generationText(int gen)
{
    // The "####" pattern has no required digit; generation 0 must still read "0".
    if (gen == 0)
        return QStringLiteral("0");
    // Digit grouping only starts at 10000.
    return formatPattern(gen, gen < 10000 ? QStringLiteral("####") : QStringLiteral("###,###"));
}

// One role's bracketed frequencies; the row is clamped to this role's table.
void appendRole(QList<ReadoutRun>& runs, const Array2D<double>& table, const Array<QColor>& colors,
                int strategyCount, int point)
{
    // A point past the table's end reads its last row; an empty table gives row -1 and no
    // strategies.
    const int row = std::min(point, table.rows() - 1);
    const int count = row < 0 ? 0 : std::max(0, std::min({strategyCount, table.columns(), colors.size()}));
    for (int s = 0; s < count; ++s) {
        QString t = Globals::FormatFrequency(table.at(row, s));
        const QColor color = colors.at(s);
        // E.g. a text beginning with "<" becomes a 9-pixel "<" run followed by the rest at 12
        // pixels.
        if (t.startsWith(u'<') || t.startsWith(u'>')) {
            append(runs, t.left(1), color, kMarkSize);
            t.remove(0, 1);
        }
        append(runs, t, color);
        if (s < count - 1)
            append(runs, QStringLiteral(", "), kBlack);
    }
}

} // namespace

std::optional<QList<ReadoutRun>> buildReadoutRuns(int gen, int point, bool overMutation, const GameCore& game)
{
    if (gen < 0 || point < 0)
        return std::nullopt;
    QList<ReadoutRun> runs;
    if (overMutation) {
        // The mutation's description stands alone and is shown even when no frequency row exists.
        runs.append({game.Mutation.Info, kBlack, kTextSize});
        return runs;
    }
    // Without a row there is nothing to read.
    if (game.Frequency1.rows() == 0)
        return std::nullopt;
    append(runs, generationText(gen) + QStringLiteral(": ["), kBlack);
    appendRole(runs, game.Frequency1, game.StrategyColor1, game.StrategyCount, point);
    append(runs, QStringLiteral("]"), kBlack);
    if (game.RoleCount > 1) {
        append(runs, QStringLiteral(" ["), kBlack);
        appendRole(runs, game.Frequency2, game.StrategyColor2, game.StrategyCount, point);
        append(runs, QStringLiteral("]"), kBlack);
    }
    return runs;
}

QString readoutText(const QList<ReadoutRun>& runs)
{
    QString text;
    for (const ReadoutRun& run : runs)
        text += run.text;
    return text;
}

int readoutWidth(const QList<ReadoutRun>& runs, const QFont& font)
{
    QString text = readoutText(runs);
    // Measures everything in the one font given, so the smaller marks count as digits at full
    // size.
    text.replace(u'<', u'0').replace(u'>', u'0');
    return toInt32(QFontMetricsF(font).horizontalAdvance(text) + 4);
}

PlotReadoutLabel::PlotReadoutLabel(QWidget* parent) : QWidget(parent)
{
    setFont(systemFont(kTextSize));
    setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through the label to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(false);
}

void PlotReadoutLabel::setRuns(const QList<ReadoutRun>& runs)
{
    m_runs = runs;
    update();
}

void PlotReadoutLabel::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    const QFontMetricsF base(font());
    auto runFont = [this](const ReadoutRun& run) {
        QFont f = font();
        f.setPixelSize(run.size);
        return f;
    };
    double drawn = 0;
    for (const ReadoutRun& run : m_runs)
        drawn += QFontMetricsF(runFont(run)).horizontalAdvance(run.text);
    // Right-aligned inside the 2-pixel padding that the width allows for;
    // every run sits on the baseline of the field's own size.
    double x = width() - 2 - drawn;
    // Centres the base font's line in the label; the smaller marks share this baseline rather than
    // being centred.
    const double baseline = (height() - base.height()) / 2 + base.ascent();
    for (const ReadoutRun& run : m_runs) {
        const QFont f = runFont(run);
        g.setFont(f);
        g.setPen(run.color);
        g.drawText(QPointF(x, baseline), run.text);
        x += QFontMetricsF(f).horizontalAdvance(run.text);
    }
}

void PlotReportUpdate(PlotReadoutLabel& report, const QWidget& plot, int gen, int point, bool overMutation,
                      const GameCore& game)
{
    const std::optional<QList<ReadoutRun>> runs = buildReadoutRuns(gen, point, overMutation, game);
    if (!runs) {
        report.setVisible(false);
        return;
    }
    report.setRuns(*runs);
    const int width = readoutWidth(*runs, report.font());
    // The right edge ends 10 pixels inside the plot's right edge; y and height stay as they were.
    report.setGeometry(plot.x() + plot.width() - width - 10, report.y(), width, report.height());
    report.setVisible(true);
}
