// The printed legend's swatches follow the plot's kind: a filled circle for
// stacked areas, a short line for curves, for every strategy of every role.

#include "TestMain.h"

#include "GameCore.h"
#include "PrintGame.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Ink counts for one legend swatch, enough to tell a filled disc from a one-pixel line.
struct Swatch {
    int inked = 0;  // pixels that are not white in the 12 x 12 square
    int rows = 0;   // rows of the square holding any of them
};

// Scans 12 rows down from top and the columns from left to left + 12 inclusive, counting each
// pixel that is not pure white. A row counts once it holds any such pixel.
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

class TestQa2Print : public QObject {
    Q_OBJECT
private slots:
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
        // The game is set up with the given roles and strategies, and its matrices and first
        // result are computed: symmetric for one role, asymmetric for two. This gives the printed
        // page a legend to draw.
        GameCore game;
        game.SetDefaults();
        game.SetGameType(roles, strategies, true);
        game.PlotAreas = areas;
        game.CalculateMatrices(QStringLiteral("*"));
        if (roles < 2)
            game.CalculateSymmetric(0);
        else
            game.CalculateAsymmetric(0);

        // A 612 × 792 page filled white, so any non-white pixel in a swatch square is ink.
        QImage page(612, 792, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter g(&page);
            PrintPage(g, game, PrintPageMetrics{}, QStringLiteral("Legend"), QStringLiteral("1/1/30"));
        }
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(9);
        // Line height of the 9-pixel Helvetica that the legend position below is reckoned in, plus
        // one.
        const int LH = QFontMetrics(font, &page).height() + 1;
        // Heading, picture and x-axis labels stand above the legend.
        const int L = 72;
        // For example, with LH = 12 this is 36 + 12 + 4 + 12 + 189 + 24 + 8 = 285.
        const int legendTop = 36 + LH + 4 + LH + 189 + 2 * LH + 8;

        QList<QPoint> corners;
        // With one role the swatches run three to a row, 100 apart, each new row 18 lower; the
        // fourth is at (L + 45, legendTop + 18). With two roles each strategy gets a column 100
        // wide, with the second role 18 below the first.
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
                // A disc covers more than 80 pixels across at least 10 rows.
                QVERIFY2(s.inked > 80 && s.rows >= 10, where); // a filled disc
            } else {
                QVERIFY2(s.inked >= 12 && s.inked <= 14 && s.rows == 1, where); // one line, 13 wide
                // The centre pixel must be inked too, so the line runs across the middle of the
                // square.
                QVERIFY2((page.pixel(corner.x() + 6, corner.y() + 6) & 0xFFFFFF) != 0xFFFFFF, where);
            }
        }
    }
};

KELVANE_TEST_MAIN(TestQa2Print)
#include "test_qa2_print.moc"
