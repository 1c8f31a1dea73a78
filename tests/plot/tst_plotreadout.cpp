// The pointer read-out: its runs for the worked examples, the generation and
// frequency texts, hiding, clamping, its width and place, and its painting.

#include "Numbers.h"
#include "PlotFixture.h"
#include "PlotReadout.h"
#include "PlotText.h"
#include "TestMain.h"

#include <QFontMetricsF>

using Runs = QList<ReadoutRun>;

// Checks the pointer read-out at three levels. buildReadoutRuns turns a generation and point into
// coloured text runs from a GameCore, and readoutText joins runs into plain text. PlotReportUpdate
// and PlotReadoutLabel then size, place, show and paint the label beside the plot. threeStrategies
// sets up the worked example, and textAt maps an empty result to "(hidden)" so that hiding cases
// compare as plain strings.
class TestPlotReadout : public QObject {
    Q_OBJECT

    // One role, three strategies (red, blue, dark green), 251 rows.
    static void threeStrategies(GameCore& game)
    {
        makeGame(game);
        game.StrategyCount = 3;
        // 0.00003 is below 0.0001, so strategy 1 prints with a '<' prefix, and 0.39997 rounds to
        // 0.4000.
        fillRows(game.Frequency1, 251, {0.6, 0.00003, 0.39997});
    }

    static QString textAt(GameCore& game, int gen, int point)
    {
        const auto runs = buildReadoutRuns(gen, point, false, game);
        return runs ? readoutText(*runs) : QStringLiteral("(hidden)");
    }

private slots:
    void workedExample()
    {
        GameCore game;
        threeStrategies(game);
        const auto runs = buildReadoutRuns(500, 250, false, game);
        QVERIFY(runs);
        const QColor black(0, 0, 0);
        // Each run carries text, colour and point size. Values take their strategy's colour,
        // punctuation is black, and the '<' sign alone is set at 9 instead of 12.
        const Runs expected{
            {QStringLiteral("500: ["), black, 12},  {QStringLiteral("0.6000"), kRed, 12},
            {QStringLiteral(", "), black, 12},      {QStringLiteral("<"), kBlue, 9},
            {QStringLiteral(".0001"), kBlue, 12},   {QStringLiteral(", "), black, 12},
            {QStringLiteral("0.4000"), kGreen, 12}, {QStringLiteral("]"), black, 12},
        };
        QCOMPARE(*runs, expected);
    }

    void twoRoles()
    {
        GameCore game;
        makeGame(game, 2);
        fillRows(game.Frequency1, 251, {0.25, 0.75});
        fillRows(game.Frequency2, 251, {0.99995, 0.00005});
        // Each role gets its own bracketed group; 0.99995 prints as '>.9999' and 0.00005 as
        // '<.0001'.
        QCOMPARE(textAt(game, 12000, 100), QStringLiteral("12,000: [0.2500, 0.7500] [>.9999, <.0001]"));
        const auto runs = buildReadoutRuns(12000, 100, false, game);
        // Counting back from the end, the runs are ']', '.0001', '<', ', ', '.9999' and then '>',
        // which carries strategy 0's colour at size 9.
        QCOMPARE(runs->at(runs->size() - 6), (ReadoutRun{QStringLiteral(">"), kRed, 9}));
    }

    void texts_data()
    {
        QTest::addColumn<int>("gen");
        QTest::addColumn<double>("f");
        QTest::addColumn<QString>("text");
        QTest::newRow("gen 9999") << 9999 << 0.5 << "9999: [0.5000, 0.5000]";
        // Separators appear from 10,000 upward, while 9999 keeps four plain digits.
        QTest::newRow("gen 10000 has a separator") << 10000 << 0.5 << "10,000: [0.5000, 0.5000]";
        QTest::newRow("gen 1234567") << 1234567 << 0.5 << "1,234,567: [0.5000, 0.5000]";
        QTest::newRow("gen 0 shows its digit") << 0 << 0.5 << "0: [0.5000, 0.5000]";
        QTest::newRow("exactly 0") << 7 << 0.0 << "7: [0.0000, 1.0000]";
        // 1 - 1e-17 is exactly 1.0 in double precision, so the pair prints like an exact 0.
        QTest::newRow("too small to change 1") << 7 << 1e-17 << "7: [0.0000, 1.0000]";
        QTest::newRow("0.00005") << 7 << 0.00005 << "7: [<.0001, >.9999]";
        // 0.99994 prints as '>.9999', and its partner 0.00006 as '<.0001'.
        QTest::newRow("0.99994 is above 0.9999") << 7 << 0.99994 << "7: [>.9999, <.0001]";
        QTest::newRow("0.25") << 7 << 0.25 << "7: [0.2500, 0.7500]";
    }
    void texts()
    {
        QFETCH(int, gen);
        QFETCH(double, f);
        QFETCH(QString, text);
        GameCore game;
        makeGame(game);
        fillRows(game.Frequency1, 251, {f, 1 - f});
        QCOMPARE(textAt(game, gen, 3), text);
    }

    void rowsAndHiding_data()
    {
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("rows1");
        QTest::addColumn<int>("rows2");
        QTest::addColumn<QString>("text");
        // A negative generation or point hides the read-out, and so does a first table with no
        // rows.
        QTest::newRow("outside the plot") << -1 << -1 << 251 << 251 << "(hidden)";
        QTest::newRow("negative point") << 4 << -1 << 251 << 251 << "(hidden)";
        // Point 300 lies past row 250, so the last row is read while the text keeps generation
        // 600.
        QTest::newRow("beyond the last row reads the last")
            << 600 << 300 << 251 << 251 << "600: [0.2500, 0.7500] [0.1000, 0.9000]";
        QTest::newRow("no rows") << 4 << 2 << 0 << 251 << "(hidden)";
        // Point 10 with a 3-row second table reads that table's last row. With no rows, that group
        // shows empty brackets rather than hiding the read-out.
        QTest::newRow("a shorter second table is clamped to its own rows")
            << 20 << 10 << 251 << 3 << "20: [0.2500, 0.7500] [0.1000, 0.9000]";
        QTest::newRow("an empty second table gives an empty group")
            << 20 << 10 << 251 << 0 << "20: [0.2500, 0.7500] []";
    }
    void rowsAndHiding()
    {
        QFETCH(int, gen);
        QFETCH(int, point);
        QFETCH(int, rows1);
        QFETCH(int, rows2);
        QFETCH(QString, text);
        GameCore game;
        makeGame(game, 2);
        fillRows(game.Frequency1, rows1, {0.25, 0.75});
        fillRows(game.Frequency2, rows2, {0.1, 0.9});
        QCOMPARE(textAt(game, gen, point), text);
    }

    void overTheMarker()
    {
        GameCore game;
        makeGame(game);
        game.Mutation.Info = QStringLiteral("<b>Hawk</b> introduced at generation 120");
        const auto runs = buildReadoutRuns(130, 65, true, game);
        // Over the marker, the read-out is the Info text as a single black run at size 12, markup
        // included, with no frequencies.
        QCOMPARE(*runs, (Runs{{game.Mutation.Info, QColor(0, 0, 0), 12}}));
    }

    void placeAndWidth()
    {
        // Plot and read-out are siblings, as in the game window.
        QWidget window;
        window.resize(800, 600);
        QWidget plot(&window);
        plot.setGeometry(32, 35, 582, 244);
        PlotReadoutLabel report(&window);
        // The label's initial geometry fixes its y and height; only its x and width change below.
        report.setGeometry(326, 289, 278, 16);
        QVERIFY(report.isHidden());

        GameCore game;
        threeStrategies(game);
        PlotReportUpdate(report, plot, 500, 250, false, game);
        QVERIFY(!report.isHidden());
        // The expected width is the advance of the text with '0.0001' in place of '<.0001', plus 4
        // pixels. The label ends 10 pixels short of the plot's right edge, at 32 + 582 - 10 = 604.
        const int width = toInt32(
            QFontMetricsF(systemFont(12)).horizontalAdvance(QStringLiteral("500: [0.6000, 0.0001, 0.4000]"))
            + 4);
        QCOMPARE(report.geometry(), QRect(32 + 582 - width - 10, 289, width, 16));
        QCOMPARE(report.text(), QStringLiteral("500: [0.6000, <.0001, 0.4000]"));

        // Hiding keeps the text and the place.
        PlotReportUpdate(report, plot, -1, -1, false, game);
        QVERIFY(report.isHidden());
        QCOMPARE(report.text(), QStringLiteral("500: [0.6000, <.0001, 0.4000]"));
        QCOMPARE(report.geometry(), QRect(32 + 582 - width - 10, 289, width, 16));

        // Over the marker: the Info line, sized by the same rule.
        game.Mutation.Info = QStringLiteral("Hawk introduced at generation 120");
        // Over the marker, the label is sized from the Info text by the same advance-plus-4 rule.
        PlotReportUpdate(report, plot, 130, 65, true, game);
        const int infoWidth =
            toInt32(QFontMetricsF(systemFont(12)).horizontalAdvance(game.Mutation.Info) + 4);
        QCOMPARE(report.geometry(), QRect(32 + 582 - infoWidth - 10, 289, infoWidth, 16));
    }

    void painting()
    {
        GameCore game;
        threeStrategies(game);
        PlotReadoutLabel report;
        report.resize(300, 16);
        report.setRuns(*buildReadoutRuns(500, 250, false, game));
        const QImage image = report.grab().toImage().convertToFormat(QImage::Format_RGB32);
        savePicture(image, QStringLiteral("readout"));
        // Red, blue and green text, right-aligned: the left part stays white.
        auto hasHue = [&](int r, int g, int b) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAbs(qRed(p) - r) < 40 && qAbs(qGreen(p) - g) < 40 && qAbs(qBlue(p) - b) < 40)
                        return true;
                }
            return false;
        };
        QVERIFY(hasHue(255, 0, 0));
        QVERIFY(hasHue(0, 0, 255));
        QVERIFY(hasHue(0, 0x66, 0x33));
        const QRect ink = inkBox(image, image.rect());
        // Right-aligned text in a 300-pixel label leaves the first 100 columns blank and ends
        // within the last six.
        QVERIFY(ink.left() > 100);
        QVERIFY(ink.right() >= 294 && ink.right() <= 299);
        QVERIFY(ink.top() >= 1 && ink.bottom() <= 15);
    }
};

KELVANE_TEST_MAIN(TestPlotReadout)
#include "tst_plotreadout.moc"
