// The payoff grid on a real game: its geometry for every game type, the
// labels and help tags, and a cell's edit reaching the game state.

#include "ControlLook.h"
#include "GameCore.h"
#include "GameFixture.h"
#include "Globals.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "TestMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocumentFragment>

namespace {

// A game whose grid hooks reach a grid in a group of the design height,
// placed as in the window; the group's width follows the window's.
class GridGame : public GameCore {
public:
    // The top-level widget that parents the group box, so the group and the controls built inside
    // it go away with the game.
    QWidget content;
    QGroupBox* group;
    PayoffGrid* grid;
    // Counts only the plot updates made while SuppressUpdate is false. editingACell compares it
    // before and after typing to check that each keystroke recomputes the plot once.
    int plotUpdates = 0;

    // The window width is groupWidth + 196, so 604 gives the 800-pixel window and 804 the
    // 1000-pixel one. The group's height of 172 is the bound that the geometry test checks the
    // last row against. The grid is built here, before open(), because the hooks below forward to
    // it as soon as GameCore calls them.
    explicit GridGame(int groupWidth)
    {
        content.resize(groupWidth + 196, 600);
        group = new QGroupBox(QStringLiteral("Payoff Matrix"), &content);
        group->setGeometry(18, 408, groupWidth, 172);
        grid = new PayoffGrid(*this, group, &content);
    }

    // Each hook forwards GameCore's matrix callback to the grid. This lets SetGameType and
    // UpdateAll in GameCore build, arrange and refill the real grid.
    void MatrixInterfaceCreate() override { grid->MatrixInterfaceCreate(); }
    void MatrixInterfaceArrange() override { grid->MatrixInterfaceArrange(); }
    void MatrixInterfaceConfigure() override { grid->MatrixInterfaceConfigure(); }
    void MatrixInterfaceUpdatePayoff() override { grid->MatrixInterfaceUpdatePayoff(); }
    // Runs the base update after counting, so the game's frequencies still advance as they would
    // without the counter.
    void PlotUpdate(const QString& reason, int32_t startGen) override
    {
        if (!SuppressUpdate)
            ++plotUpdates;
        GameCore::PlotUpdate(reason, startGen);
    }

    // What the window's Open does for the grid.
    void open() { openDefaultGame(*this); }

    // What a confirmed Configure Game does.
    void configure(int roles, int strategies)
    {
        // The counts are set before SetGameType, and UpdateAll refills the controls from them.
        // Dirty is cleared last, so later checks see only the effect of the test's own edits.
        RoleCount = roles;
        StrategyCount = strategies;
        SetGameType(roles, strategies, true);
        UpdateAll();
        Dirty = false;
    }
};

// Text widths without fonts: half a pixel size per character.
double halfEm(const QString& text, int pixelSize) { return double(text.size()) * pixelSize / 2; }

// Counts cells visible relative to the top-level window, not just to the group. Hidden cells, such
// as those of an unused second grid, are left out. A one-role 2x2 game gives 4.
int visibleCells(const QWidget* group)
{
    int count = 0;
    for (const MatrixEditStyled* cell : group->findChildren<MatrixEditStyled*>())
        count += cell->isVisibleTo(group->window()) ? 1 : 0;
    return count;
}

// Tooltips are compared as plain text. Converting from HTML turns entities such as &amp; back into
// "&", so the expected strings can be written literally.
QString plainToolTip(const QWidget* w) { return QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText(); }

// Grabs the widget's rendering and masks off the alpha byte, leaving 0xRRGGBB for comparison with
// tint colours such as 0xFFDDDD.
QRgb pixelInside(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; }

} // namespace

// Each test builds its own GridGame on the stack, so no state carries over between tests or data
// rows.
class TestPayoffGrid : public QObject {
    Q_OBJECT

private slots:
    // The expected label widths are the measured "Strategy 1" plus 2: 60+2 = 62 at 12 px, 55+2 =
    // 57 at 11 px and 50+2 = 52 at 10 px. Row heights go with the font: 22, 20 and 19. Worked row
    // "2x2 at 800": cells start at x + L + 2 = 8 + 62 + 2 = 72, and the second cell ends at 72 +
    // 262 + 2 + 262 = 598, inside the 604 group.
    void geometry_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("groupWidth");
        QTest::addColumn<QString>("names"); // of every role-1 strategy; "" unnamed
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("originY");

        // Widths measured as half a pixel size per character: "Strategy 1"
        // is 60 wide at 12 px, 55 at 11 and 50 at 10.
        // Group width 604 is the 800-pixel window, 804 the 1000-pixel one.
        QTest::newRow("2x2 at 800") << 1 << 2 << 604 << "" << 62 << 262 << 22 << 12 << 60;
        // In the 804 group the two cells would have more room, but 300 is the width they stop at.
        QTest::newRow("2x2 at 1000 stops at 300") << 1 << 2 << 804 << "" << 62 << 300 << 22 << 12 << 60;
        QTest::newRow("3x3 at 800") << 1 << 3 << 604 << "" << 62 << 174 << 22 << 12 << 48;
        QTest::newRow("3x3 at 1000") << 1 << 3 << 804 << "" << 62 << 240 << 22 << 12 << 48;
        QTest::newRow("4x4 at 800 narrows to 11") << 1 << 4 << 604 << "" << 57 << 132 << 20 << 11 << 36;
        QTest::newRow("4x4 at 1000") << 1 << 4 << 804 << "" << 62 << 180 << 22 << 12 << 36;
        QTest::newRow("5x5 at 800") << 1 << 5 << 604 << "" << 57 << 105 << 20 << 11 << 28;
        QTest::newRow("5x5 at 1000") << 1 << 5 << 804 << "" << 57 << 145 << 20 << 11 << 28;
        QTest::newRow("6x6 at 800") << 1 << 6 << 604 << "" << 52 << 88 << 19 << 10 << 20;
        QTest::newRow("6x6 at 1000 widens past 300 of the sum")
            << 1 << 6 << 804 << "" << 52 << 121 << 19 << 10 << 20;
        // With two roles each grid gets half the group. The second grid starts at 8 + 302 = 310,
        // and its last cell ends at 310 + 57 + 2 + 114 + 2 + 114 = 599, within 604.
        QTest::newRow("two roles 2x2 at 800") << 2 << 2 << 604 << "" << 57 << 114 << 20 << 11 << 70;
        QTest::newRow("two roles 2x2 at 1000") << 2 << 2 << 804 << "" << 62 << 161 << 22 << 12 << 72;
        // At 10 px "Strategy 1" measures 50, so the label of 52 holds it whole.
        QTest::newRow("two roles 3x3 at 800, \"Strategy 1\" whole")
            << 2 << 3 << 604 << "" << 52 << 77 << 19 << 10 << 57;
        QTest::newRow("two roles 3x3 at 1000") << 2 << 3 << 804 << "" << 57 << 109 << 20 << 11 << 58;
        // Forty characters at 12 px measure 240. The label is held at 210, and the cells take what
        // is left.
        QTest::newRow("long names capped at 210")
            << 1 << 2 << 604 << QString(40, 'x') << 210 << 188 << 22 << 12 << 60;
        // The label is 86, which is 0.7 × 124 = 86.8 truncated.
        QTest::newRow("long names capped at 0.7 of the widened cell")
            << 1 << 4 << 604 << QString(40, 'x') << 86 << 124 << 19 << 10 << 36;
        // "H" measures only 6 at 12 px, yet the label keeps 20. The cells grow to 283, so the
        // second cell again ends at 8 + 20 + 2 + 283 + 2 + 283 = 598.
        QTest::newRow("one-letter names keep 20") << 1 << 2 << 604 << "H" << 20 << 283 << 22 << 12 << 60;
    }

    // Each data row builds a fresh game, then checks the computed metrics and the geometry, font
    // size and visibility of every row head, column head, cell, value display and role caption
    // against the layout formulas.
    void geometry()
    {
        QFETCH(int, roles);
        QFETCH(int, n);
        QFETCH(int, groupWidth);
        QFETCH(QString, names);
        QFETCH(int, labelWidth);
        QFETCH(int, cellWidth);
        QFETCH(int, rowHeight);
        QFETCH(int, fontSize);
        QFETCH(int, originY);

        GridGame game(groupWidth);
        // The measurer is set before open() so that every arrange, including the first, measures
        // text as half an em per character instead of with real fonts.
        game.grid->setMeasurer(halfEm);
        game.open();
        // The names are filled before configure so that the rebuild measures them. An empty string
        // leaves the strategies unnamed.
        game.StrategyName1.fill(names);
        game.configure(roles, n);

        const PayoffGrid::Metrics& m = game.grid->metrics();
        QCOMPARE(m.labelWidth, labelWidth);
        QCOMPARE(m.cellWidth, cellWidth);
        QCOMPARE(m.rowHeight, rowHeight);
        QCOMPARE(m.fontSize, fontSize);
        QCOMPARE(m.originY, originY);
        QCOMPARE(visibleCells(game.group), roles * n * n);

        // Rows are h + 2 apart and start one row below originY, where the column heads sit. For
        // "2x2 at 800", row 0 is at 60 + 24 = 84, its head is QRect(6, 84, 62, 22) and cell (0,1)
        // is QRect(336, 84, 262, 22).
        const int L = labelWidth, c = cellWidth, h = rowHeight, y = originY;
        // The second role's grid is placed at half the group width.
        const int half = groupWidth / 2;
        for (int g = 0; g < roles; ++g) {
            const int x = 8 + g * half;
            const auto& cells = g == 0 ? game.grid->MatrixEdit1 : game.grid->MatrixEdit2;
            const auto& displays = g == 0 ? game.grid->MatrixDisplay1 : game.grid->MatrixDisplay2;
            const auto& rowHeads =
                g == 0 ? game.grid->MatrixStrategyHeadRow1 : game.grid->MatrixStrategyHeadRow2;
            // Each grid heads its columns with the other role's strategies.
            const auto& columnHeads = (roles == 1 || g == 1) ? game.grid->MatrixStrategyHeadCol1
                                                             : game.grid->MatrixStrategyHeadCol2;
            for (int i = 0; i < n; ++i) {
                QCOMPARE(rowHeads.at(i)->geometry(), QRect(x - 2, y + (i + 1) * (h + 2), L, h));
                QCOMPARE(columnHeads.at(i)->geometry(), QRect(x + L + 2 + i * (c + 2), y + 2, c, h));
                QCOMPARE(rowHeads.at(i)->font().pixelSize(), fontSize);
                for (int j = 0; j < n; ++j) {
                    const QRect cell(x + L + 2 + j * (c + 2), y + (i + 1) * (h + 2), c, h);
                    QCOMPARE(cells.at(i, j)->geometry(), cell);
                    QCOMPARE(cells.at(i, j)->font().pixelSize(), fontSize);
                    // The value display is a 37×17 label in the cell's top-right corner. Its right
                    // edge is 2 px inside the cell's right edge and its top is 1 px above the
                    // cell's top.
                    QCOMPARE(displays.at(i, j)->geometry(),
                             QRect(cell.right() + 1 - 39, cell.top() - 1, 37, 17));
                    QCOMPARE(displays.at(i, j)->font().pixelSize(), 9);
                }
            }
            if (roles == 2) {
                // The caption spans all the columns of its grid, one row above the column heads.
                // For "two roles 2x2 at 1000" it is 2 × 163 − 2 = 324 wide.
                const QLabel* caption = game.grid->RoleHead[size_t(g)];
                QVERIFY(caption->isVisibleTo(&game.content));
                QCOMPARE(caption->geometry(), QRect(x + L + 2, y - (h + 2), n * (c + 2) - 2, h));
                QVERIFY(caption->font().bold());
            }
        }
        if (roles == 1) {
            QVERIFY(!game.grid->RoleHead[0]->isVisibleTo(&game.content));
            QVERIFY(!game.grid->RoleHead[1]->isVisibleTo(&game.content));
        } else {
            // Col2 heads the first grid's columns with the second role's strategies, which fall
            // back to the default name when unnamed.
            QCOMPARE(game.grid->MatrixStrategyHeadCol2.at(0)->text(), QString("Strategy 1"));
            QCOMPARE(game.grid->RoleHead[1]->text(), QString("Role 2"));
        }
        // The last row stays inside the group.
        QVERIFY(y + n * (h + 2) + h <= 172);
    }

    // Widening the group and arranging again must grow the cells while keeping each row's y. It
    // must also leave Dirty false, because arranging is not an edit of the game.
    void resizingWidensTheCellsButNotTheRows()
    {
        GridGame game(604);
        game.open();
        game.configure(1, 3);
        const int narrow = game.grid->MatrixEdit1.at(0, 0)->width();
        const int rowTop = game.grid->MatrixEdit1.at(1, 0)->y();
        game.group->resize(804, 172);
        game.grid->MatrixInterfaceArrange();
        QVERIFY(game.grid->MatrixEdit1.at(0, 0)->width() > narrow);
        QCOMPARE(game.grid->MatrixEdit1.at(1, 0)->y(), rowTop);
        QVERIFY(!game.Dirty);
    }

    // Types into a real cell and checks that the text, the evaluated value, the display, the tint,
    // Dirty and the plot all follow. It then checks that a failing formula is tinted and painted,
    // and that undoing the failure restores them.
    void editingACell()
    {
        GridGame game(604);
        game.open();
        QVERIFY(!game.Dirty);
        MatrixEditStyled* cell = game.grid->MatrixEdit1.at(0, 1);
        QLabel* display = game.grid->MatrixDisplay1.at(0, 1);
        // The baseline is taken after open(), so the updates made by opening are not counted.
        const int updatesBefore = game.plotUpdates;

        // The three keystrokes leave the texts "2", "2+" and "2+3" in turn. The last one evaluates
        // to 5.
        QTest::keyClicks(cell, "2+3");
        QCOMPARE(game.MatrixText1.at(0, 1), QString("2+3"));
        QCOMPARE(game.MatrixValue1.at(0, 1), 5.0);
        QCOMPARE(display->text(), QString("5.0"));
        QCOMPARE(cell->tint(), QColor(Qt::white));
        QVERIFY(game.Dirty);
        QCOMPARE(game.plotUpdates - updatesBefore, 3); // one per keystroke
        // Strategy 1 now earns more against strategy 2 and spreads.
        QVERIFY(game.Frequency1.at(game.PlotPoints, 0) > 0.6);

        // The evaluator returns its last success: the run's last cell, 0.
        QTest::keyClicks(cell, "x");
        QCOMPARE(cell->tint(), PayoffGrid::failTint());
        QCOMPARE(game.MatrixText1.at(0, 1), QString("2+3x"));
        QCOMPARE(display->text(), Globals::FormatVal(game.MatrixValue1.at(0, 1)));
        // Samples a pixel 4 px in at mid-height to show that the fail tint is actually painted,
        // not only stored in the cell.
        QCOMPARE(pixelInside(cell, 4, cell->height() / 2), QRgb(0xFFDDDD));

        // Backspace brings back "2+3", which evaluates again, so the white tint and "5.0" return.
        QTest::keyClick(cell, Qt::Key_Backspace);
        QCOMPARE(cell->tint(), QColor(Qt::white));
        QCOMPARE(pixelInside(cell, 4, cell->height() / 2), QRgb(0xFFFFFF));
        QCOMPARE(display->text(), QString("5.0"));
    }

    // Each formula goes into a second-role cell of a game with two variables. The columns give the
    // stored value, the displayed text and whether the cell is tinted as failing. An unknown
    // letter stores 0 and displays "0", not "0.0".
    void evaluatingWithVariables_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("fails");

        // Variables: a = 2, B = 0.5.
        QTest::newRow("juxtaposition") << "3a" << 6.0 << "6.0" << false;
        QTest::newRow("upper-case variable") << "4B" << 2.0 << "2.0" << false;
        QTest::newRow("function of a variable") << "max(a,B)" << 2.0 << "2.0" << false;
        QTest::newRow("pi") << QString("2") + QChar(0x03C0) << 2 * M_PI << "6.3" << false;
        QTest::newRow("small value") << "a/40" << 0.05 << "0.050" << false;
        QTest::newRow("unknown letter") << "3c" << 0.0 << "0" << true;
    }

    // The variables are set before configure so that the rebuild evaluates with them. The last
    // check shows that editing MatrixEdit2 writes only MatrixText2, leaving role 1's cell at the
    // same position empty.
    void evaluatingWithVariables()
    {
        QFETCH(QString, formula);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(bool, fails);

        GridGame game(604);
        game.open();
        game.Variable(0) = "a";
        game.VariableVal(0) = 2;
        game.Variable(1) = "B";
        game.VariableVal(1) = 0.5;
        game.configure(2, 2);
        MatrixEditStyled* cell = game.grid->MatrixEdit2.at(1, 0);
        cell->SetFormula(formula);
        QCOMPARE(game.MatrixText2.at(1, 0), formula);
        QCOMPARE(game.MatrixValue2.at(1, 0), value);
        QCOMPARE(game.grid->MatrixDisplay2.at(1, 0)->text(), shown);
        QCOMPARE(cell->tint(), fails ? PayoffGrid::failTint() : QColor(Qt::white));
        QCOMPARE(game.MatrixText1.at(1, 0), QString());
    }

    // Writes formula texts straight into the game state, then refills. The refill must copy each
    // text into its cell, evaluate it and tint the failing "2+", all without marking the game
    // dirty or leaving SuppressUpdate set.
    void refillEvaluatesAndTintsWithoutMarking()
    {
        GridGame game(604);
        game.open();
        game.MatrixText1.at(0, 0) = "7";
        game.MatrixText1.at(1, 0) = "2+";
        game.UpdateAll();

        QVERIFY(!game.Dirty);
        QVERIFY(!game.SuppressUpdate);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const bool failing = i == 1 && j == 0;
                QCOMPARE(game.grid->MatrixEdit1.at(i, j)->tint(),
                         failing ? PayoffGrid::failTint() : QColor(Qt::white));
                QCOMPARE(game.grid->MatrixEdit1.at(i, j)->Value, game.MatrixText1.at(i, j));
                QCOMPARE(game.grid->MatrixDisplay1.at(i, j)->text(),
                         Globals::FormatVal(game.MatrixValue1.at(i, j)));
            }
        QCOMPARE(game.grid->MatrixDisplay1.at(0, 0)->text(), QString("7.0"));
    }

    // Cell tooltips name both strategies, and with two roles they also name the roles. Role 1
    // takes the name "Row" from the state, while role 2 keeps the default "Role 2". Strategy
    // colour number 2 colours the row head with Globals::ColorArray(2).
    void labelsAndHelpTags()
    {
        GridGame game(604);
        game.open();
        QCOMPARE(plainToolTip(game.grid->MatrixEdit1.at(0, 1)),
                 QString("Payoff for Strategy 1 against Strategy 2"));

        game.configure(2, 2);
        QCOMPARE(plainToolTip(game.grid->MatrixEdit2.at(0, 1)),
                 QString("Payoff for Strategy 1 Role 2 against Strategy 2 Role 1"));

        // Names from a document are shown exactly, never as markup.
        game.StrategyName1(0) = "<b>Hawk</b> & co";
        game.RoleName(0) = "Row";
        game.StrategyColorNum1(0) = 2;
        game.configure(2, 2);
        QLabel* head = game.grid->MatrixStrategyHeadRow1.at(0);
        QCOMPARE(head->text(), QString("<b>Hawk</b> & co"));
        QCOMPARE(head->textFormat(), Qt::PlainText);
        QCOMPARE(head->palette().color(QPalette::WindowText), Globals::ColorArray(2));
        QCOMPARE(game.grid->MatrixStrategyHeadCol1.at(0)->text(), QString("<b>Hawk</b> & co"));
        QCOMPARE(game.grid->RoleHead[0]->text(), QString("Row"));
        QCOMPARE(plainToolTip(game.grid->MatrixEdit1.at(0, 1)),
                 QString("Payoff for <b>Hawk</b> & co Row against Strategy 2 Role 2"));
    }

    // Growing to 5x5 and shrinking back to 2x2 must keep the formulas of the surviving cells. New
    // cells start with empty text and value 0. The child counts show that old controls are deleted
    // rather than hidden: 4 cells remain after the shrink.
    void rebuildKeepsFormulasAndLeavesNoOldControls()
    {
        GridGame game(604);
        game.open();
        game.grid->MatrixEdit1.at(0, 1)->SetFormula("4");
        game.grid->MatrixEdit1.at(1, 1)->SetFormula("5");

        // Five strategies also change the cells' font size on the way.
        game.configure(1, 5);
        QCOMPARE(visibleCells(game.group), 25);
        QCOMPARE(game.group->findChildren<MatrixEditStyled*>().size(), 25);
        QCOMPARE(game.grid->MatrixEdit1.at(0, 1)->Value, QString("4"));
        QCOMPARE(game.MatrixValue1.at(1, 1), 5.0);
        QCOMPARE(game.grid->MatrixEdit1.at(4, 4)->Value, QString());
        QCOMPARE(game.MatrixValue1.at(4, 4), 0.0);

        game.configure(1, 2);
        QCOMPARE(game.group->findChildren<MatrixEditStyled*>().size(), 4);
        // The count is 4 value displays, 2 row heads, 2 column heads and the 2 role captions,
        // which exist even with one role.
        QCOMPARE(game.group->findChildren<QLabel*>().size(), 4 + 2 + 2 + 2); // values, heads, captions
        QCOMPARE(game.grid->MatrixEdit1.at(0, 1)->Value, QString("4"));
        QCOMPARE(game.grid->MatrixEdit1.at(1, 1)->Value, QString("5"));
        QCOMPARE(game.grid->MatrixDisplay1.at(1, 1)->text(), QString("5.0"));
    }

    // The value label covers part of its cell, yet childAt at the label's centre finds the cell's
    // viewport. So a click there lands in the cell and gives it focus.
    void valueLabelsLetClicksThrough()
    {
        GridGame game(604);
        game.open();
        // The window must be shown and exposed for childAt, mouse clicks and focus to behave as on
        // screen.
        game.content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&game.content));
        QLabel* display = game.grid->MatrixDisplay1.at(0, 0);
        MatrixEditStyled* cell = game.grid->MatrixEdit1.at(0, 0);
        const QPoint inLabel = display->geometry().center();
        QCOMPARE(game.group->childAt(inLabel), cell->viewport());
        QTest::mouseClick(cell->viewport(), Qt::LeftButton, {},
                          cell->viewport()->mapFrom(game.group, inLabel));
        QVERIFY(cell->hasFocus());
    }
};

KELVANE_TEST_MAIN(TestPayoffGrid)
#include "tst_payoffgrid.moc"
