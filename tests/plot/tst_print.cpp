// The one-page printout: the printed plot, legend and matrix by pixels, and
// whole pages printed to PDF, read back with poppler's pdftotext and pdftoppm.

#include "TestMain.h"

#include "GameCore.h"
#include "Globals.h"
#include "PrintGame.h"
#include "PrintMatrix.h"
#include "PrintPlot.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <limits>

namespace {

const QRgb kBlack = 0xFF000000;
const QRgb kWhite = 0xFFFFFFFF;
const QRgb kGrey0 = 0xFFDDDDDD; // colour number 0 in grey
const QRgb kGrey1 = 0xFF666666; // colour number 1 in grey

// A game as a fresh window holds it, with its tables computed.
void makeGame(GameCore& game, int roles, int strategies)
{
    game.SetDefaults();
    game.SetGameType(roles, strategies, true);
    for (int i = 0; i < strategies; ++i)
        for (int j = 0; j < strategies; ++j) {
            game.MatrixText1(i, j) = QString::number(i == j ? 2 : 1);
            game.MatrixText2(i, j) = QString::number(i + j);
        }
    game.CalculateMatrices(QStringLiteral("*"));
    if (roles < 2)
        game.CalculateSymmetric(0);
    else
        game.CalculateAsymmetric(0);
}

// Every row of a table holds the same frequencies.
void fillRows(Array2D<double>& table, int rows, const std::vector<double>& row)
{
    table.resize(rows, int(row.size()));
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < int(row.size()); ++s)
            table.at(r, s) = row[size_t(s)];
}

QImage printedPlot(const GameCore& game)
{
    QImage picture(511, 211, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter g(&picture);
    if (game.RoleCount < 2)
        PrintPlotSymm(g, game, 250, 5, false);
    else
        PrintPlotAsymm(g, game, 250, 5, false);
    return picture;
}

struct Word {
    QString text;
    QRectF box; // in points from the paper's top-left corner
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<Word> pdfWords(const QString& pdf)
{
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({text, QRectF(topLeft, bottomRight)});
    }
    return words;
}

QStringList texts(const QList<Word>& words)
{
    QStringList list;
    for (const Word& w : words)
        list << w.text;
    return list;
}

std::optional<Word> findWord(const QList<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return w;
    return std::nullopt;
}

int pdfPages(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The page at 72 dpi in grey: one pixel per point of the paper.
QImage pdfPicture(const QString& pdf, const QString& folder)
{
    const QString stem = folder + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The pictures of a PDF as pdfimages lists them: encoding by size, and each
// picture extracted without loss.
struct PdfPicture {
    QSize size;
    QString encoding; // "image" (flate), "jpeg", ...
    QImage pixels;
};

QList<PdfPicture> pdfPictures(const QString& pdf, const QString& folder)
{
    QList<PdfPicture> pictures;
    const QStringList rows = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(u'\n', Qt::SkipEmptyParts)
                                 .mid(2); // two heading rows
    const QString stem = folder + QStringLiteral("/picture");
    run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, stem});
    for (int i = 0; i < rows.size(); ++i) {
        // page num type width height color comp bpc enc ...
        const QStringList f = rows.at(i).split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 9)
            continue;
        const QString file = stem + QStringLiteral("-%1.png").arg(i, 3, 10, QLatin1Char('0'));
        pictures.append({QSize(f.at(3).toInt(), f.at(4).toInt()), f.at(8),
                         QImage(file).convertToFormat(QImage::Format_RGB32)});
    }
    return pictures;
}

// Whether row y of the picture is dark from x0 to x1.
bool darkRow(const QImage& page, int y, int x0, int x1)
{
    for (int x = x0; x <= x1; ++x)
        if (qGray(page.pixel(x, y)) > 100)
            return false;
    return true;
}

// Rows of the picture that are dark along most of the content width.
QList<int> ruleRows(const QImage& page, int x0, int x1)
{
    QList<int> rows;
    for (int y = 0; y < page.height(); ++y)
        if (darkRow(page, y, x0 + 2, x1 - 2))
            rows << y;
    return rows;
}

// What is inked of a legend's 12 × 12 swatch square.
struct Swatch {
    int inked = 0; // pixels that are not white in the 12 x 12 square
    int rows = 0;  // rows of the square holding any of them
};

Swatch swatchAt(const QImage& page, int left, int top)
{
    Swatch s;
    for (int y = top; y < top + 12; ++y) {
        int inRow = 0;
        for (int x = left; x <= left + 12; ++x)
            inRow += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        s.inked += inRow;
        s.rows += inRow > 0 ? 1 : 0;
    }
    return s;
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // The printed legend's swatches follow the plot's kind: a filled circle
    // for stacked areas, a short line for curves, for every strategy of
    // every role.
    void legendSwatchesFollowThePlotKind_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("strategies");
        QTest::addColumn<bool>("areas");
        QTest::newRow("one role, areas") << 1 << 5 << true;
        QTest::newRow("one role, curves") << 1 << 5 << false;
        QTest::newRow("two roles, areas") << 2 << 3 << true;
        QTest::newRow("two roles, curves") << 2 << 3 << false;
    }
    void legendSwatchesFollowThePlotKind()
    {
        QFETCH(int, roles);
        QFETCH(int, strategies);
        QFETCH(bool, areas);
        GameCore game;
        game.SetDefaults();
        game.SetGameType(roles, strategies, true);
        game.PlotAreas = areas;
        game.CalculateMatrices(QStringLiteral("*"));
        if (roles < 2)
            game.CalculateSymmetric(0);
        else
            game.CalculateAsymmetric(0);

        QImage page(612, 792, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter g(&page);
            PrintPage(g, game, PrintPageMetrics{}, QStringLiteral("Legend"), QStringLiteral("1/1/30"));
        }
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(9);
        const int LH = QFontMetrics(font, &page).height() + 1;
        // Heading, picture and x-axis labels stand above the legend.
        const int L = 72;
        const int legendTop = 36 + LH + 4 + LH + 189 + 2 * LH + 8;

        QList<QPoint> corners;
        if (roles == 1) {
            for (int i = 0; i < strategies; ++i)
                corners << QPoint(L + 45 + 100 * (i % 3), legendTop + 18 * (i / 3));
        } else {
            for (int i = 0; i < strategies; ++i)
                corners << QPoint(L + 105 + 100 * i, legendTop) << QPoint(L + 105 + 100 * i, legendTop + 18);
        }
        for (const QPoint& corner : corners) {
            const Swatch s = swatchAt(page, corner.x(), corner.y());
            const QByteArray where = QByteArray::number(corner.x()) + "," + QByteArray::number(corner.y());
            if (areas) {
                QVERIFY2(s.inked > 80 && s.rows >= 10, where); // a filled disc
            } else {
                QVERIFY2(s.inked >= 12 && s.inked <= 14 && s.rows == 1, where); // one line, 13 wide
                QVERIFY2((page.pixel(corner.x() + 6, corner.y() + 6) & 0xFFFFFF) != 0xFFFFFF, where);
            }
        }
    }

    void init();
    void cleanup();

    void plotAreasPixels_data();
    void plotAreasPixels();
    void plotTwoRolesPixels_data();
    void plotTwoRolesPixels();
    void plotCurvesAndBadValues();
    void plotMutationStar_data();
    void plotMutationStar();

    void matrixGeometry_data();
    void matrixGeometry();

    void tablesShortRule_data();
    void tablesShortRule();
    void dateOfHeading();

    void pageOneRole();
    void pageTwoRolesWithMutationAndNotes();
    void longNotesCutAtPageEnd();
    void widerWindowPrintsFirstPoints();
    void plotStoredLosslessly_data();
    void plotStoredLosslessly();
    void cancelledPrintWritesNothing();
    void shortTablesRecomputedFirst();
    void failureReportedAndNothingPrinted();
    void unwritableOutputReported();

private:
    std::unique_ptr<ScriptedUiServices> m_ui;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pdf;
    QWidget m_window;

    // Prints game to m_pdf on US Letter with Qt's default margins.
    void printToPdf(GameCore& game, const QString& title = QStringLiteral("Hawks and Doves"));
    bool toolsPresent() const;
};

void TestPrint::init()
{
    m_ui = std::make_unique<ScriptedUiServices>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // To look at the pages: KELVANE_KEEP_PRINTS=1 keeps them and names the folder.
    if (qEnvironmentVariableIsSet("KELVANE_KEEP_PRINTS")) {
        m_dir->setAutoRemove(false);
        qInfo() << "pages kept in" << m_dir->path();
    }
    m_pdf = m_dir->filePath(QStringLiteral("page.pdf"));
}

void TestPrint::cleanup()
{
    m_ui.reset();
    m_dir.reset();
}

bool TestPrint::toolsPresent() const
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

void TestPrint::printToPdf(GameCore& game, const QString& title)
{
    setCleanTitle(&m_window, title);
    const QString pdf = m_pdf;
    m_ui->printAnswer = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
        return true;
    };
    PrintGame(&m_window, game);
}

// ---- The printed plot --------------------------------------------------------

void TestPrint::plotAreasPixels_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QRgb>("colour");
    // Two strategies at 0.5: bands of ceil(100.5) = 101 rows; the upper one
    // (strategy 1) 5..106, the lower one from 106, limited at 205.
    QTest::newRow("upper band top") << QPoint(5, 5) << kGrey1;
    QTest::newRow("upper band end") << QPoint(5, 105) << kGrey1;
    QTest::newRow("lower band start") << QPoint(5, 106) << kGrey0;
    QTest::newRow("lower band limit") << QPoint(5, 205) << kGrey0;
    QTest::newRow("second column") << QPoint(6, 106) << kGrey0;
    QTest::newRow("last point once") << QPoint(505, 150) << kGrey0;
    QTest::newRow("frame right over last") << QPoint(506, 150) << kBlack;
    QTest::newRow("frame left") << QPoint(4, 100) << kBlack;
    QTest::newRow("frame top") << QPoint(100, 4) << kBlack;
    QTest::newRow("frame bottom") << QPoint(100, 206) << kBlack;
    QTest::newRow("outside frame") << QPoint(100, 2) << kWhite;
    // Even ticks reach the picture's edge, odd ones stop 2 pixels short.
    QTest::newRow("x tick 0 top") << QPoint(5, 0) << kBlack;
    QTest::newRow("x tick 1 top") << QPoint(55, 2) << kBlack;
    QTest::newRow("x tick 1 short") << QPoint(55, 1) << kWhite;
    QTest::newRow("x tick 1 bottom") << QPoint(55, 208) << kBlack;
    QTest::newRow("x tick 1 bottom short") << QPoint(55, 209) << kWhite;
    QTest::newRow("x tick 2 bottom") << QPoint(105, 210) << kBlack;
    QTest::newRow("x tick 10") << QPoint(505, 0) << kBlack;
    QTest::newRow("y tick 0 left") << QPoint(0, 5) << kBlack;
    QTest::newRow("y tick 1 left") << QPoint(2, 25) << kBlack;
    QTest::newRow("y tick 1 left short") << QPoint(1, 25) << kWhite;
    QTest::newRow("y tick 1 right") << QPoint(508, 25) << kBlack;
    QTest::newRow("y tick 1 right short") << QPoint(509, 25) << kWhite;
    QTest::newRow("y tick 10 right") << QPoint(510, 205) << kBlack;
    QTest::newRow("no tick between") << QPoint(0, 15) << kWhite;
}

void TestPrint::plotAreasPixels()
{
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, colour);
    GameCore game;
    makeGame(game, 1, 2);
    fillRows(game.Frequency1, 251, {0.5, 0.5});
    const QImage picture = printedPlot(game);
    QCOMPARE(QString::number(picture.pixel(pixel), 16), QString::number(colour, 16));
}

void TestPrint::plotTwoRolesPixels_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QRgb>("colour");
    // Panels of int(100.5) = 100 rows; bands of 50 rows each.
    QTest::newRow("role 1 upper band") << QPoint(5, 54) << kGrey1;
    QTest::newRow("role 1 lower band") << QPoint(5, 56) << kGrey0;
    QTest::newRow("role 1 limit") << QPoint(5, 104) << kGrey0;
    QTest::newRow("middle line") << QPoint(300, 105) << kBlack;
    QTest::newRow("middle line end") << QPoint(508, 105) << kBlack;
    // Role 2 takes its own colour numbers, 6 and 5 by default.
    QTest::newRow("role 2 upper band") << QPoint(5, 106) << QRgb(0xFF7F7F7F);
    QTest::newRow("role 2 lower band") << QPoint(5, 160) << QRgb(0xFFB2B2B2);
    QTest::newRow("role 2 limit") << QPoint(5, 205) << QRgb(0xFFB2B2B2);
    QTest::newRow("y tick upper") << QPoint(2, 15) << kBlack;
    QTest::newRow("y tick lower") << QPoint(2, 115) << kBlack;
    QTest::newRow("y tick lower end") << QPoint(0, 205) << kBlack;
    QTest::newRow("y tick every 10") << QPoint(2, 25) << kBlack;
}

void TestPrint::plotTwoRolesPixels()
{
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, colour);
    GameCore game;
    makeGame(game, 2, 2);
    fillRows(game.Frequency1, 251, {0.5, 0.5});
    fillRows(game.Frequency2, 251, {0.5, 0.5});
    const QImage picture = printedPlot(game);
    QCOMPARE(QString::number(picture.pixel(pixel), 16), QString::number(colour, 16));
}

void TestPrint::plotCurvesAndBadValues()
{
    GameCore game;
    makeGame(game, 1, 2);
    game.PlotAreas = false;
    fillRows(game.Frequency1, 251, {0.75, 0.25});
    // Curves on white: strategy 1 (dark grey) at 0.25 sits at int(201 - 0.25 * 201 + 5) = 155.
    QImage picture = printedPlot(game);
    QVERIFY(qGray(picture.pixel(100, 155)) < 200);
    QCOMPARE(picture.pixel(100, 150), kWhite);
    QCOMPARE(picture.pixel(100, 200), kWhite);

    // The pen is 2 wide and 1 high: a level stretch covers exactly one row
    // in full colour; a steep one is two pixels wide on every row it
    // crosses. Strategy 1 drops from 0.25 to 0 after point 100, from
    // (205, 155) to (207, 205); strategy 0 lies along the bottom limit.
    for (int p = 0; p <= 250; ++p) {
        game.Frequency1(p, 0) = 0.0;
        game.Frequency1(p, 1) = p <= 100 ? 0.25 : 0.0;
    }
    picture = printedPlot(game);
    for (int x : {5, 100, 204}) {
        QCOMPARE(picture.pixel(x, 154), kWhite);
        QCOMPARE(picture.pixel(x, 155), kGrey1);
        QCOMPARE(picture.pixel(x, 156), kWhite);
    }
    for (int y : {165, 180, 195}) {
        // Ink of the dark grey, a whole pixel counting 1.
        double ink = 0;
        for (int x = 195; x < 220; ++x)
            ink += (255.0 - qGray(picture.pixel(x, y))) / (255.0 - qGray(kGrey1));
        QVERIFY2(ink > 1.95 && ink < 2.1, qPrintable(QString::number(ink)));
    }

    // A crash to zeros prints white columns; a row that is not a number
    // draws no band and nothing outside the plot.
    game.PlotAreas = true;
    fillRows(game.Frequency1, 251, {0.5, 0.5});
    for (int s = 0; s < 2; ++s) {
        game.Frequency1(10, s) = 0.0;
        game.Frequency1(20, s) = std::numeric_limits<double>::quiet_NaN();
    }
    picture = printedPlot(game);
    for (int x : {25, 26, 45, 46})
        for (int y = 0; y <= 210; ++y)
            if (y != 4 && y != 206)
                QVERIFY2(picture.pixel(x, y) == kWhite, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    QCOMPARE(picture.pixel(27, 100), kGrey1);
}

void TestPrint::plotMutationStar_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<int>("gen");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("areas");
    QTest::addColumn<QRect>("where"); // the star's white or black pixels
    QTest::addColumn<bool>("drawn");
    // Generation 249 x 2 is centred on x = 504; its baseline is y = 208.
    QTest::newRow("last point") << 1 << 498 << 0 << true << QRect(497, 180, 14, 28) << true;
    QTest::newRow("past the printed range") << 1 << 500 << 0 << true << QRect(497, 180, 14, 28) << false;
    QTest::newRow("curves in black") << 1 << 200 << 0 << false << QRect(195, 180, 12, 20) << true;
    QTest::newRow("role 0 upper panel") << 2 << 200 << 0 << true << QRect(195, 80, 12, 24) << true;
    QTest::newRow("role 1 lower panel") << 2 << 200 << 1 << true << QRect(195, 180, 12, 24) << true;
    QTest::newRow("role 1 not upper") << 2 << 200 << 1 << true << QRect(195, 80, 12, 24) << false;
}

void TestPrint::plotMutationStar()
{
    QFETCH(int, roles);
    QFETCH(int, gen);
    QFETCH(int, role);
    QFETCH(bool, areas);
    QFETCH(QRect, where);
    QFETCH(bool, drawn);
    GameCore game;
    makeGame(game, roles, 2);
    game.PlotAreas = areas;
    fillRows(game.Frequency1, 251, {0.5, 0.5});
    fillRows(game.Frequency2, 251, {0.5, 0.5});
    game.Mutation.Use = true;
    game.Mutation.Gen = gen;
    game.Mutation.Role = role;
    const QImage picture = printedPlot(game);
    // Over grey areas the star is white; over white curves it is black.
    const QRect inside = where.intersected(QRect(5, 5, 501, 201)).adjusted(0, 0, 0, 0);
    QVERIFY(!inside.isEmpty());
    bool found = false;
    for (int y = inside.top(); y <= inside.bottom() && !found; ++y)
        for (int x = inside.left(); x <= inside.right() && !found; ++x) {
            const QRgb p = picture.pixel(x, y);
            // The middle line is black in two-role plots: skip it.
            if (roles == 2 && y == 105)
                continue;
            found = areas ? p == kWhite : qGray(p) < 60;
        }
    QCOMPARE(found, drawn);
}

// ---- The printed matrix --------------------------------------------------------

void TestPrint::matrixGeometry_data()
{
    QTest::addColumn<int>("strategies");
    QTest::addColumn<int>("column");
    QTest::newRow("2 strategies") << 2 << 120;
    QTest::newRow("3 strategies") << 3 << 120;
    QTest::newRow("4 strategies") << 4 << 100;
    QTest::newRow("5 strategies") << 5 << 84;
    QTest::newRow("6 strategies") << 6 << 72;
}

void TestPrint::matrixGeometry()
{
    QFETCH(int, strategies);
    QFETCH(int, column);
    GameCore game;
    makeGame(game, 1, strategies);
    game.MatrixText1(0, 0) = QString();
    QImage page(612, 500, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter g(&page);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(9);
    g.setFont(font);
    const int centre = 300;
    const int top = 100;
    const int bottom = PrintMatrix(g, game, QString(), 1, 1, centre, top);
    QCOMPARE(bottom, top + 18 * (strategies + 1));
    // The size in force before the call is in force after the payoffs.
    QCOMPARE(g.font().pixelSize(), 9);
    QVERIFY(!g.font().bold());
    g.end();

    const int X = int(centre - column * (strategies + 1) / 2.0);
    const QRgb frame = 0xFFAAAAAA;
    // Frames C + 1 wide and 19 high share their borders; the corner cell
    // stays unframed.
    QCOMPARE(page.pixel(X + column, top), frame);
    QCOMPARE(page.pixel(X + column * (strategies + 1), top + 9), frame);
    QCOMPARE(page.pixel(X, top + 18), frame);
    QCOMPARE(page.pixel(X + 2, top + 18 * (strategies + 1)), frame);
    QCOMPARE(page.pixel(X + 2, top), kWhite);
    QCOMPARE(page.pixel(X, top + 2), kWhite);
    QCOMPARE(page.pixel(X + column * (strategies + 1) + 1, top + 9), kWhite);
}

// ---- Rules of the command ---------------------------------------------------------

void TestPrint::tablesShortRule_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<int>("rows1");
    QTest::addColumn<int>("columns1");
    QTest::addColumn<int>("rows2");
    QTest::addColumn<int>("columns2");
    QTest::addColumn<bool>("isShort");
    QTest::newRow("right size") << 1 << 251 << 3 << 0 << 0 << false;
    QTest::newRow("more rows") << 1 << 300 << 3 << 0 << 0 << false;
    QTest::newRow("fewer rows") << 1 << 250 << 3 << 0 << 0 << true;
    QTest::newRow("fewer columns") << 1 << 251 << 2 << 0 << 0 << true;
    QTest::newRow("second table ignored for one role") << 1 << 251 << 3 << 1 << 1 << false;
    QTest::newRow("second table short") << 2 << 251 << 3 << 251 << 2 << true;
    QTest::newRow("both right") << 2 << 251 << 3 << 251 << 3 << false;
}

void TestPrint::tablesShortRule()
{
    QFETCH(int, roles);
    QFETCH(int, rows1);
    QFETCH(int, columns1);
    QFETCH(int, rows2);
    QFETCH(int, columns2);
    QFETCH(bool, isShort);
    GameCore game;
    makeGame(game, roles, 3);
    game.Frequency1.resize(rows1, columns1);
    game.Frequency2.resize(rows2, columns2);
    QCOMPARE(game.FrequenciesShort(), isShort);
}

void TestPrint::dateOfHeading()
{
    GameCore game;
    const QDateTime now(QDate(2031, 5, 17), QTime(10, 0));
    const auto shortDate = [](QDate d) { return QLocale().toString(d, QLocale::ShortFormat); };
    QCOMPARE(PrintDateText(game, now), shortDate(now.date()));

    // A saved game prints its file's modification date.
    const QString path = m_dir->filePath(QStringLiteral("Saved.kvg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush();
    const QDateTime stamp(QDate(2024, 2, 29), QTime(12, 0));
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    game.GameFile = path;
    QCOMPARE(PrintDateText(game, now), shortDate(stamp.date()));

    // A file that has gone since prints today's date rather than failing.
    QVERIFY(QFile::remove(path));
    QCOMPARE(PrintDateText(game, now), shortDate(now.date()));
}

// ---- Whole pages ---------------------------------------------------------------------

void TestPrint::pageOneRole()
{
    if (!toolsPresent())
        QSKIP("poppler-utils (pdftotext, pdftoppm, pdfinfo) are not installed");
    GameCore game;
    makeGame(game, 1, 4);
    game.StrategyName1(0) = QStringLiteral("Hawk");
    game.Variable(1) = QStringLiteral("b");
    game.VariableVal(1) = 2;
    game.Variable(3) = QStringLiteral("c");
    game.VariableDef(3) = QStringLiteral("cost");
    game.VariableVal(3) = 0.5;
    game.Proportions1(0) = 0.5;
    game.Proportions1(1) = 1.5;
    game.Proportions1(2) = 0;
    game.Proportions1(3) = 0;
    game.Related = true;
    game.Relatedness = 0.25;
    game.MinFrequencyUsed = true;
    game.MinFrequency = 0.000001;
    game.MatrixText1(0, 1) = QStringLiteral("b-c");
    game.CalculateMatrices(QStringLiteral("*"));
    game.CalculateSymmetric(0);
    printToPdf(game);
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join(u'\n')));
    QCOMPARE(pdfPages(m_pdf), 1);

    const QList<Word> words = pdfWords(m_pdf);
    const QStringList all = texts(words);
    for (const char* expected : {"Hawks", "Proportion", "Generation", "Matrix",  "Variables", "Initial",
                                 "Hawk",  "Strategy",   "b-c",        "(cost)",  "baseline",  "relatedness",
                                 "0.25",  "minimum",    "0.000001",   "(25.0%)", "(75.0%)",   "(.0%)",
                                 "1.0",   "0.8",        "0.0",        "500",     "400"})
        QVERIFY2(all.contains(QString::fromUtf8(expected)), expected);
    // No mutation line and no notes section.
    QVERIFY(!all.contains(QStringLiteral("Notes")));
    QVERIFY(!all.contains(QStringLiteral("*")));
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (const QString& part : date.split(u' '))
        QVERIFY2(all.contains(part), qPrintable(date));

    // The content starts 72 points from the paper's left edge and 36 from
    // its top; the heading's date ends at 612 - 32.
    const auto title = findWord(words, QStringLiteral("Hawks"));
    QVERIFY(title);
    QVERIFY(std::abs(title->box.left() - 72) < 1.0);
    QVERIFY(title->box.top() > 36 && title->box.bottom() < 36 + 20);
    const Word lastDateWord = *findWord(words, date.split(u' ').last());
    QVERIFY(std::abs(lastDateWord.box.right() - 580) < 1.5);
    // Legend: four strategies, the fourth on a second row 18 points lower.
    const auto hawk = findWord(words, QStringLiteral("Hawk"));
    QVERIFY(hawk && std::abs(hawk->box.left() - (72 + 45 + 16)) < 1.0);
    // Weights 0.5 and 1.5: each number stands between its " = " and its
    // percentage, all numbers ending on one x.
    QList<Word> numbers, equals, percents;
    for (const Word& w : words) {
        if (w.box.left() < 72 + 300)
            continue;
        if (w.text == QLatin1String("0.5") || w.text == QLatin1String("1.5"))
            numbers << w;
        else if (w.text == QLatin1String("(25.0%)") || w.text == QLatin1String("(75.0%)"))
            percents << w;
        else if (w.text == QLatin1String("="))
            equals << w;
    }
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(percents.size(), 2);
    QVERIFY(std::abs(numbers.at(0).box.right() - numbers.at(1).box.right()) < 0.5);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(numbers.at(i).box.right() <= percents.at(i).box.left());
        QVERIFY(equals.at(i).box.right() < numbers.at(i).box.left());
    }
    // Labels of the y axis stand right of nothing but end at the plot.
    const auto oneTop = findWord(words, QStringLiteral("1.0"));
    QVERIFY(oneTop && std::abs(oneTop->box.right() - (72 + 45 - 2)) < 1.0);

    // Rules across the content width: heading, before the matrix, above
    // the two columns and the closing one.
    const QImage page = pdfPicture(m_pdf, m_dir->path());
    QCOMPARE(page.size(), QSize(612, 792));
    const QList<int> rules = ruleRows(page, 72, 580);
    QCOMPARE(rules.size(), 4);
    QVERIFY(rules.first() > 36 && rules.first() < 60);
    QVERIFY(rules.last() < 700);
    // The printed plot, grey and framed, below the heading: its frame's
    // left edge is at paper x 72 + 45 + 4 * 459 / 511.
    int greyInPlot = 0;
    for (int x = 130; x < 570; x += 7)
        for (int y = rules.first() + 20; y < rules.first() + 180; y += 7)
            greyInPlot += qGray(page.pixel(x, y)) < 240 ? 1 : 0;
    QVERIFY(greyInPlot > 500);
}

void TestPrint::pageTwoRolesWithMutationAndNotes()
{
    if (!toolsPresent())
        QSKIP("poppler-utils (pdftotext, pdftoppm, pdfinfo) are not installed");
    GameCore game;
    makeGame(game, 2, 3);
    game.RoleName(0) = QStringLiteral("Buyer");
    game.MatrixText1(1, 1) = QStringLiteral("π*é");
    game.Mutation.Use = true;
    game.Mutation.Gen = 120;
    game.Mutation.Role = 1;
    game.Mutation.Strategy = 2;
    game.Mutation.Info = QStringLiteral("Strategy 3 introduced at generation 120");
    game.GameNotes = QStringLiteral("Sellers & buyers.");
    game.CalculateAsymmetric(0);
    printToPdf(game, QStringLiteral("Market"));
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join(u'\n')));
    QCOMPARE(pdfPages(m_pdf), 1);

    const QList<Word> words = pdfWords(m_pdf);
    const QStringList all = texts(words);
    for (const char* expected :
         {"Market", "Buyer", "Buyer:", "Role", "2:", "*Strategy", "introduced", "120.", "Notes", "π*e"})
        QVERIFY2(all.contains(QString::fromUtf8(expected)), expected);
    // Two matrices: role 1's strategies down and role 2's across, then the
    // reverse; each body cell shows its formula.
    QCOMPARE(all.count(QStringLiteral("Strategy")),
             3 * 2 /*legend*/ + 6 * 2 /*matrices*/ + 6 /*proportions*/);
}

void TestPrint::longNotesCutAtPageEnd()
{
    if (!toolsPresent())
        QSKIP("poppler-utils (pdftotext, pdftoppm, pdfinfo) are not installed");
    GameCore game;
    makeGame(game, 1, 2);
    QString notes;
    for (int i = 0; i < 400; ++i)
        notes += QStringLiteral("Line %1 of the notes.\r").arg(i);
    notes += QString(300, u'x');
    game.GameNotes = notes;
    printToPdf(game);
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join(u'\n')));
    QCOMPARE(pdfPages(m_pdf), 1);

    // Carriage returns end lines; what does not fit is cut off.
    const QList<Word> words = pdfWords(m_pdf);
    QList<double> lineRows;
    for (const Word& w : words)
        if (w.text == QLatin1String("Line"))
            lineRows << w.box.top();
    QVERIFY(lineRows.size() > 5);
    QVERIFY(lineRows.size() < 100);
    QVERIFY(lineRows.at(1) > lineRows.at(0) + 5);
    QVERIFY(lineRows.last() < 792 - 10);
    const auto first = findWord(words, QStringLiteral("Line"));
    QVERIFY(std::abs(first->box.left() - (72 + 30)) < 1.0);

    // The closing rule lies on the page's last row, over the notes: the
    // printable area ends 10 points above the paper's edge.
    const QImage page = pdfPicture(m_pdf, m_dir->path());
    QVERIFY(darkRow(page, 792 - 10 - 1, 74, 578));
}

void TestPrint::widerWindowPrintsFirstPoints()
{
    if (!toolsPresent())
        QSKIP("poppler-utils (pdftotext, pdftoppm, pdfinfo) are not installed");
    // 400 plotted points of 10 generations: only points 0 to 250 print,
    // labelled 0 to 2500.
    GameCore game;
    makeGame(game, 1, 2);
    game.PlotPoints = 400;
    game.GenPerPoint = 10;
    game.CalculateSymmetric(0);
    QCOMPARE(game.Frequency1.rows(), 401);
    printToPdf(game);
    QVERIFY(m_ui->messages.isEmpty());
    QCOMPARE(game.Frequency1.rows(), 401);
    const QStringList all = texts(pdfWords(m_pdf));
    for (const char* label : {"0", "500", "1000", "1500", "2000", "2500"})
        QVERIFY2(all.contains(QLatin1String(label)), label);
    QVERIFY(!all.contains(QStringLiteral("4000")));
}

void TestPrint::plotStoredLosslessly_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<bool>("areas");
    QTest::newRow("one role, areas") << 1 << true;
    QTest::newRow("one role, curves") << 1 << false; // smoothed: many greys
    QTest::newRow("two roles, areas") << 2 << true;
}

// The page holds the plot picture exactly as drawn: no JPEG, whose ringing
// smears grey into the white beside every edge.
void TestPrint::plotStoredLosslessly()
{
    QFETCH(int, roles);
    QFETCH(bool, areas);
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("poppler-utils (pdfimages) is not installed");
    GameCore game;
    makeGame(game, roles, 3);
    game.PlotAreas = areas;
    game.Proportions1(0) = 3;
    game.MatrixText1(0, 1) = QStringLiteral("2");
    game.MatrixText1(2, 0) = QStringLiteral("1.5");
    game.CalculateMatrices(QStringLiteral("*"));
    roles == 1 ? game.CalculateSymmetric(0) : game.CalculateAsymmetric(0);
    printToPdf(game);
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join(u'\n')));

    const QImage drawn = printedPlot(game);
    const QList<PdfPicture> pictures = pdfPictures(m_pdf, m_dir->path());
    const auto plot = std::find_if(pictures.begin(), pictures.end(),
                                   [](const PdfPicture& p) { return p.size == QSize(511, 211); });
    QVERIFY(plot != pictures.end());
    QVERIFY2(plot->encoding != QLatin1String("jpeg"), qPrintable(plot->encoding));
    QCOMPARE(plot->pixels.size(), drawn.size());
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (plot->pixels.pixel(x, y) != drawn.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3 printed, %4 drawn")
                                     .arg(x)
                                     .arg(y)
                                     .arg(plot->pixels.pixel(x, y), 8, 16)
                                     .arg(drawn.pixel(x, y), 8, 16)));
}

void TestPrint::cancelledPrintWritesNothing()
{
    GameCore game;
    makeGame(game, 1, 2);
    game.Frequency1.resize(5, 2);
    setCleanTitle(&m_window, QStringLiteral("Untitled"));
    const QString pdf = m_pdf;
    int asked = 0;
    m_ui->printAnswer = [&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return false;
    };
    PrintGame(&m_window, game);
    QCOMPARE(asked, 1);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(m_ui->messages.isEmpty());
    // Nothing is recomputed either.
    QCOMPARE(game.Frequency1.rows(), 5);
}

void TestPrint::shortTablesRecomputedFirst()
{
    GameCore reference;
    makeGame(reference, 2, 3);

    // Short tables: recomputed as a full recalculation would.
    GameCore game;
    makeGame(game, 2, 3);
    game.MatrixValue1.fill(0.0);
    game.Frequency1.resize(7, 3);
    game.Frequency2.resize(251, 2);
    printToPdf(game);
    QVERIFY(m_ui->messages.isEmpty());
    QVERIFY(QFile::exists(m_pdf));
    QVERIFY(game.Frequency1 == reference.Frequency1);
    QVERIFY(game.Frequency2 == reference.Frequency2);
    QVERIFY(game.MatrixValue1 == reference.MatrixValue1);
    QVERIFY(!game.Dirty);

    // Tables of the right size are printed as they stand.
    fillRows(game.Frequency1, 251, {0.2, 0.3, 0.5});
    QFile::remove(m_pdf);
    printToPdf(game);
    QVERIFY(QFile::exists(m_pdf));
    QCOMPARE(game.Frequency1(100, 2), 0.5);
}

void TestPrint::failureReportedAndNothingPrinted()
{
    // A colour number outside the table, as a damaged document may hold.
    GameCore game;
    makeGame(game, 1, 2);
    game.StrategyColorNum1(1) = 13;
    printToPdf(game);
    QCOMPARE(m_ui->messages.size(), 1);
    QVERIFY(m_ui->messages.first().endsWith(QStringLiteral("PrintGame: Out of bounds")));
    // The print run is abandoned: no page reaches the file.
    QVERIFY(!QFile::exists(m_pdf) || pdfPages(m_pdf) <= 0);
}

void TestPrint::unwritableOutputReported()
{
    // A printer that cannot be opened is reported, never taken for a print.
    GameCore game;
    makeGame(game, 1, 2);
    m_pdf = m_dir->filePath(QStringLiteral("missing/folder/page.pdf"));
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    printToPdf(game);
    QCOMPARE(m_ui->messages.size(), 1);
    QVERIFY(m_ui->messages.first().contains(QStringLiteral("could not be printed")));
    QVERIFY(!QFile::exists(m_pdf));
}

KELVANE_TEST_MAIN(TestPrint)
#include "tst_print.moc"
