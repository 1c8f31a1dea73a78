// The game window as a whole: its layout at the design size and after a
// resize, its Open, resize, activation and close events, the enabling of its
// menu items and its commands through the router.

#include "TestMain.h"

#include "BPrefs.h"
#include "Commands.h"
#include "ControlLook.h"
#include "Controls.h"
#include "GamePlotCanvas.h"
#include "Geometry.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "PlotReadout.h"
#include "RecentDocuments.h"
#include "ShownGameWindow.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

using Getter = std::function<QWidget*(WindowGame&)>;

// Controls of the layout table by name.
Getter control(const QString& name)
{
    // The table is built once, on the first call, and each lambda casts its member to QWidget* so
    // that every entry has the same Getter type. The keys are the names used by the rows of
    // layout_data, and array members such as DispTypeRad[0] get a numbered key of their own.
    static const QHash<QString, Getter> table{
        {"GroupResults", [](WindowGame& w) { return (QWidget*)w.GroupResults; }},
        {"GamePlot", [](WindowGame& w) { return (QWidget*)w.GamePlot; }},
        {"DispGenerations", [](WindowGame& w) { return (QWidget*)w.DispGenerations; }},
        {"DispTypeRad0", [](WindowGame& w) { return (QWidget*)w.DispTypeRad[0]; }},
        {"DispTypeRad1", [](WindowGame& w) { return (QWidget*)w.DispTypeRad[1]; }},
        {"PlotReport", [](WindowGame& w) { return (QWidget*)w.PlotReport; }},
        {"GroupProp0", [](WindowGame& w) { return (QWidget*)w.GroupProp[0]; }},
        {"GroupMatrixDef", [](WindowGame& w) { return (QWidget*)w.GroupMatrixDef; }},
        {"GroupVariableValues", [](WindowGame& w) { return (QWidget*)w.GroupVariableValues; }},
        {"GroupConditionVariables", [](WindowGame& w) { return (QWidget*)w.GroupConditionVariables; }},
        {"BtnConfigure", [](WindowGame& w) { return (QWidget*)w.BtnConfigure; }},
        {"CheckRelated", [](WindowGame& w) { return (QWidget*)w.CheckRelated; }},
        {"VarRelatedness", [](WindowGame& w) { return (QWidget*)w.VarRelatedness; }},
        {"VarBaseline", [](WindowGame& w) { return (QWidget*)w.VarBaseline; }},
        {"VarBaselineArrows", [](WindowGame& w) { return (QWidget*)w.VarBaselineArrows; }},
        {"CheckLimitFreq", [](WindowGame& w) { return (QWidget*)w.CheckLimitFreq; }},
        {"FreqLimitEdit", [](WindowGame& w) { return (QWidget*)w.FreqLimitEdit; }},
        {"VarValue2", [](WindowGame& w) { return (QWidget*)w.VarValue[2]; }},
        {"PropLabel0", [](WindowGame& w) { return (QWidget*)w.PropLabel[0]; }},
        {"PropValue1", [](WindowGame& w) { return (QWidget*)w.PropValue[1]; }},
        {"PropArrows1", [](WindowGame& w) { return (QWidget*)w.PropArrows[1]; }},
    };
    // For a name that is not in the table, value() returns an empty Getter, so every row added in
    // layout_data needs a matching entry here before layout() can call it.
    return table.value(name);
}

// The menu items the window looks after, as the menu bar registers them.
const QStringList kItems{"FileSave",       "FileSaveAs",          "FileSaveCopy",      "FileRevert",
                         "FileClose",      "FileExportPlot",      "FileExportResults", "FilePrint",
                         "EditCopyPlot",   "MatrixConfigureGame", "EditUndo",          "WindowShowNotes",
                         "MatrixInsertPi", "MatrixInsertE"};

// Boxes that keep the event loop turning, as a modal box does, while the
// user goes on dragging the window's edge.
class DraggingUi : public ScriptedUiServices {
public:
    // The hook runs after the base class has recorded the message, at the moment a real box would
    // still be open. A null hook leaves the box a plain recorded message.
    std::function<void()> whileShown;
    void messageBox(const QString& text, QWidget* parent) override
    {
        // Recording comes first, so a test that waits for ui.messages to fill sees the message
        // even while the hook is still resizing the window.
        ScriptedUiServices::messageBox(text, parent);
        if (whileShown)
            whileShown();
    }
};

} // namespace

// The test case shares one ScriptedUiServices and one set of router actions across all tests,
// while each test builds its own ShownGameWindow. Tests that install services of their own
// reinstall m_ui before they return, so the checks in later tests still see m_ui's questions and
// answers.
class TestWindowGame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void openInstallsDefaultGame();
    void initialControlStates();
    void thinControlsOpened();
    void layout_data();
    void layout();
    void sizeLimits();
    void resizeRecomputesFromLastSharedGeneration();
    void showingAndResizingChangeNothing();
    void failingRecalculationDuringALiveResize();
    void activationClearsFocus();
    void backgroundClickEndsEditing();
    void enablingPass_data();
    void enablingPass();
    void closeCommandThroughRouter();
    void closeAskWhenChanged_data();
    void closeAskWhenChanged();
    void secondCloseWhileAskingIsIgnored();
    void saveAndRevertThroughRouter();
    void cellEditRecalculatesAndMarksChanged();

private:
    std::unique_ptr<ScriptedUiServices> m_ui;
    QList<QAction*> m_actions;
};

void TestWindowGame::initTestCase()
{
    // The services exist before any window is made, so every question and message from any test is
    // recorded here unless a test swaps them out.
    m_ui = std::make_unique<ScriptedUiServices>();
    for (const QString& name : kItems) {
        auto* action = new QAction(name, this);
        // Every name in kItems is registered once for the whole case, so router.item(name) finds
        // an action in every test. The actions are children of the test object, so they live until
        // the test object goes away.
        CommandRouter::instance().registerItem(name, action, /*autoEnable*/ false);
        m_actions.append(action);
    }
}

void TestWindowGame::cleanupTestCase()
{
    // Each action is removed from the router before the test object and its child actions are
    // destroyed, so the router no longer refers to them after the case ends.
    for (QAction* action : std::as_const(m_actions))
        CommandRouter::instance().unregisterItem(action);
}

void TestWindowGame::openInstallsDefaultGame()
{
    ShownGameWindow w;
    QVERIFY(!w->isVisible());
    // With WA_DeleteOnClose set, a close deletes the window later. That is why the close tests
    // wait with QTRY on the QPointer turning null.
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(WindowRegistry::instance().windows().contains(w.window.data()));
    QCOMPARE(cleanTitle(w.window), QStringLiteral("Kelvane"));
    QCOMPARE(w->PlotPoints, 250);
    QCOMPARE(w->GenPerPoint, 2);
    QCOMPARE(w->RoleCount, 1);
    QCOMPARE(w->StrategyCount, 2);
    QCOMPARE(w->Baseline, 100.0);
    QVERIFY(w->PlotAreas);
    QVERIFY(!w->Dirty);
    QVERIFY(!w->SuppressUpdate);
    QVERIFY(!w->isWindowModified());
    // All payoffs 0 and equal weights: the frequencies never move.
    QCOMPARE(w->Frequency1.rows(), 251);
    QCOMPARE(w->Frequency1.columns(), 2);
    for (int r = 0; r < w->Frequency1.rows(); ++r) {
        QCOMPARE(w->Frequency1(r, 0), 0.5);
        QCOMPARE(w->Frequency1(r, 1), 0.5);
    }
    // The plot shares the window's arrays and has the game's settings.
    QCOMPARE(w->GamePlot->Frequency1, &w->Frequency1);
    QCOMPARE(w->GamePlot->RoleName, &w->RoleName);
    QCOMPARE(w->GamePlot->genPerPoint(), 2);
    QVERIFY(w->GamePlot->displayAreas());
    QCOMPARE(w->GamePlot->Resize(), 250);
    // The evaluator works on the window's own variable arrays.
    QCOMPARE(&w->PayoffCalculator.Variable(), &w->Variable);
    QCOMPARE(&w->PayoffCalculator.VariableVal(), &w->VariableVal);
}

void TestWindowGame::initialControlStates()
{
    ShownGameWindow w;
    QWidget* top = w.window;
    QVERIFY(!w->VarRelatedness->isEnabled());
    QVERIFY(!w->VarRelatednessArrows->isEnabled());
    QVERIFY(!w->FreqLimitEdit->isEnabled());
    QVERIFY(!w->FreqLimitArrows->isEnabled());
    QVERIFY(w->VarBaseline->isEnabled());
    QVERIFY(w->VarBaselineArrows->isEnabled());
    QCOMPARE(w->VarBaseline->text(), QStringLiteral("100"));
    QVERIFY(!w->CheckRelated->isChecked());
    QVERIFY(!w->CheckLimitFreq->isChecked());
    QVERIFY(!w->PlotReport->isVisibleTo(top));
    QCOMPARE(w->BtnConfigure->text(), QStringLiteral("Configure Game..."));
    QVERIFY(!w->BtnConfigure->isDefault() && !w->BtnConfigure->autoDefault());
    QStringList items;
    for (int i = 0; i < w->DispGenerations->count(); ++i)
        items << w->DispGenerations->itemText(i);
    QCOMPARE(
        items,
        QStringList({"50 gen.", "100 gen.", "200 gen.", "500 gen.", "1000 gen.", "2000 gen.", "5000 gen."}));
    // Index 1 is "100 gen.", which matches 250 plot points at 2 generations per point only
    // loosely. The combo box holds the displayed span, not PlotPoints.
    QCOMPARE(w->DispGenerations->currentIndex(), 1);
    QVERIFY(w->DispTypeRad[0]->isChecked());
    QVERIFY(!w->DispTypeRad[1]->isChecked());
    QCOMPARE(w->GamePlot->focusPolicy(), Qt::NoFocus);
    // Fields and arrows are linked in both directions.
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(w->PropValue[k]->myArrows, w->PropArrows[k]);
        QCOMPARE(w->PropArrows[k]->myField, w->PropValue[k]);
        QCOMPARE(w->VarValue[k]->myArrows, w->VarValArrows[k]);
        QCOMPARE(w->VarValArrows[k]->myField, w->VarValue[k]);
        QVERIFY(!w->VarValue[k]->isVisibleTo(top));
    }
    QCOMPARE(w->VarBaseline->myArrows, w->VarBaselineArrows);
    QCOMPARE(w->FreqLimitArrows->myField, w->FreqLimitEdit);
    // The default game's proportion slots.
    QCOMPARE(w->GroupProp[0]->title(), QStringLiteral("Initial Proportions"));
    QVERIFY(!w->GroupProp[1]->isVisibleTo(top));
    for (int k = 0; k < 6; ++k) {
        // The default game has two strategies, so only slots 0 and 1 are visible. All six labels
        // still live in the first proportion group.
        QCOMPARE(w->PropValue[k]->isVisibleTo(top), k < 2);
        QCOMPARE(w->PropLabel[k]->parentWidget(), w->GroupProp[0]);
    }
    QCOMPARE(w->PropLabel[0]->text(), QStringLiteral("Strategy 1"));
    QCOMPARE(w->PropLabel[1]->palette().color(QPalette::WindowText), QColor(0x0000FF));
    // The tooltip shows the current share: two equal weights give 50.0% each.
    QCOMPARE(w->PropValue[0]->toolTip(), QStringLiteral("50.0%"));
}

// Each row gives a control's rectangle at the design size and after growing the content by 200 by
// 100. Controls anchored to the right edge move 200 across, for example GroupVariableValues going
// from x 634 to 834. Controls below the plot move 100 down, for example DispGenerations going from
// y 285 to 385. GroupResults and GamePlot grow by the full 200 by 100, and PlotReport both moves
// down and moves across.
void TestWindowGame::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("at800x600");
    QTest::addColumn<QRect>("at1000x700");
    auto row = [](const char* name, QRect a, QRect b) { QTest::newRow(name) << QString(name) << a << b; };
    row("GroupResults", {18, 12, 604, 302}, {18, 12, 804, 402});
    row("GamePlot", {32, 35, 582, 244}, {32, 35, 782, 344});
    row("DispGenerations", {30, 285, 100, 20}, {30, 385, 100, 20});
    row("DispTypeRad0", {140, 286, 48, 20}, {140, 386, 48, 20});
    row("DispTypeRad1", {194, 286, 57, 20}, {194, 386, 57, 20});
    row("PlotReport", {326, 289, 278, 16}, {526, 389, 278, 16});
    row("GroupMatrixDef", {18, 408, 604, 172}, {18, 508, 804, 172});
    row("GroupVariableValues", {634, 12, 148, 385}, {834, 12, 148, 485});
    row("GroupConditionVariables", {634, 408, 148, 124}, {834, 508, 148, 124});
    row("BtnConfigure", {635, 544, 146, 34}, {835, 644, 146, 34});
    row("CheckRelated", {643, 433, 64, 22}, {843, 533, 64, 22});
    row("VarRelatedness", {709, 433, 44, 22}, {909, 533, 44, 22});
    row("VarBaseline", {709, 467, 44, 22}, {909, 567, 44, 22});
    row("VarBaselineArrows", {757, 467, 13, 23}, {957, 567, 13, 23});
    row("CheckLimitFreq", {643, 503, 48, 20}, {843, 603, 48, 20});
    row("FreqLimitEdit", {694, 502, 59, 22}, {894, 602, 59, 22});
    row("VarValue2", {698, 155, 54, 22}, {898, 155, 54, 22});
    // Proportion slots: moved down by the locks, across by their own layout.
    row("GroupProp0", {18, 325, 604, 72}, {18, 425, 804, 72});
    row("PropLabel0", {27, 344, 80, 20}, {27, 444, 80, 20});
    row("PropValue1", {138, 365, 42, 22}, {138, 465, 42, 22});
    row("PropArrows1", {184, 365, 13, 23}, {184, 465, 13, 23});
}

void TestWindowGame::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, at800x600);
    QFETCH(QRect, at1000x700);
    ShownGameWindow w;
    QWidget* c = control(name)(*w);
    QVERIFY(c);
    QCOMPARE(w->Content->size(), QSize(800, 600));
    // The first check runs before any resize, so it tests the layout the window builds when it
    // opens.
    QCOMPARE(contentRect(c), at800x600);
    resizeContent(*w, 1000, 700);
    QCOMPARE(w->Content->size(), QSize(1000, 700));
    QCOMPARE(contentRect(c), at1000x700);
    // Going back to 800 by 600 must give the first rectangles exactly, so the layout depends only
    // on the current size and not on the sizes the window passed through.
    resizeContent(*w, 800, 600);
    QCOMPARE(contentRect(c), at800x600);
}

// Every control of the thin family has been opened while the window was
// created.
void TestWindowGame::thinControlsOpened()
{
    ShownGameWindow w;
    const QList<OpenOnce*> controls{w->DispTypeRad[0], w->DispTypeRad[1], w->DispGenerations,
                                    w->CheckRelated,   w->CheckLimitFreq, w->VarBaselineLabel,
                                    w->GroupResults,   w->GroupProp[1]};
    // The list mixes radio buttons, a combo box, check boxes, a label and group boxes, all reached
    // through their common OpenOnce base.
    for (const OpenOnce* c : controls)
        QVERIFY(c->isOpened());
}

void TestWindowGame::sizeLimits()
{
    ShownGameWindow w;
    // Sizes below the minimum are held at 800 by 600, and sizes above the maximum are held at 3000
    // by 2000.
    resizeContent(*w, 700, 500);
    QCOMPARE(w->Content->size(), QSize(800, 600));
    resizeContent(*w, 4000, 3000);
    QCOMPARE(w->Content->size(), QSize(3000, 2000));
    // The window itself stops there: no band beside or below the content.
    QCOMPARE(w->size(), w->maximumSize());
    // The window's maximum height adds Content->y(), the band above the content, so the content
    // itself is what stops at 2000.
    QCOMPARE(w->maximumSize(), QSize(3000, 2000 + w->Content->y()));
    // PlotPoints is half the width left after 218 and 82 pixels: (3000 - 300) / 2 gives 1350. The
    // same rule gives 250 at 800, 300 at 900 and 350 at 1000, the values used in the tests below.
    QCOMPARE(w->PlotPoints, (3000 - 218 - 82) / 2);
}

void TestWindowGame::resizeRecomputesFromLastSharedGeneration()
{
    ShownGameWindow w;
    // A game that moves, so recomputed rows differ from kept ones.
    w->MatrixText1(0, 0) = QStringLiteral("3");
    w->MatrixText1(1, 1) = QStringLiteral("1");
    w->Proportions1(0) = 1000;
    w->UpdateAll();
    // The content is set to the design size before the baseline copy is taken, so that copy
    // matches 250 points.
    resizeContent(*w, 800, 600);
    const Array2D<double> before = w->Frequency1;
    QVERIFY(before(250, 0) > before(0, 0));
    // Mark a kept row: a recomputation from 0 would overwrite it.
    w->Frequency1(100, 0) = -1;

    // Widening to 1000 gives 350 points. Only rows 251 to 350 are computed, so the marked row 100
    // keeps its -1. Row 350 still exceeds the old row 250 because the share keeps growing past it.
    resizeContent(*w, 1000, 600);
    QCOMPARE(w->PlotPoints, 350);
    QCOMPARE(w->Frequency1.rows(), 351);
    QCOMPARE(w->Frequency1(100, 0), -1.0);
    QVERIFY(w->Frequency1(350, 0) > before(250, 0));
    QVERIFY(!w->Dirty);
    QVERIFY(!w->isWindowModified());

    // Shrinking keeps the first 251 rows as they are and drops the rest, so nothing is recomputed
    // and the mark survives.
    resizeContent(*w, 800, 600);
    QCOMPARE(w->PlotPoints, 250);
    QCOMPARE(w->Frequency1.rows(), 251);
    QCOMPARE(w->Frequency1(100, 0), -1.0);
    QVERIFY(!w->Dirty);

    // The same size again recomputes nothing, not even the last row.
    w->Frequency1(250, 0) = -1;
    // At an unchanged size the array is not touched: even the last row's mark stays.
    resizeContent(*w, 800, 600);
    QCOMPARE(w->Frequency1(250, 0), -1.0);
    QCOMPARE(w->PlotPoints, 250);
}

void TestWindowGame::showingAndResizingChangeNothing()
{
    ShownGameWindow w;
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QVERIFY(!w->Dirty);
    // A resize recomputes the plot but does not count as an edit, so Dirty and the window's
    // modified mark stay off.
    resizeContent(*w, 1200, 900);
    QVERIFY(!w->Dirty);
    QVERIFY(!w->isWindowModified());
}

// A recalculation that fails while the window is being resized reports its
// error once, not once for every resize step that arrives while the box is
// open.
void TestWindowGame::failingRecalculationDuringALiveResize()
{
    DraggingUi ui;
    ShownGameWindow w;
    // The window is shown so that real resize events arrive while the message box hook turns the
    // event loop.
    QVERIFY(showGameWindow(w.window));
    // A stored mutation of a strategy the game does not have: a run that
    // reaches its generation fails.
    w->Mutation.Use = true;
    w->Mutation.Gen = 550;
    w->Mutation.Strategy = 7;
    // The band above the content is added to every resize, so the content comes out exactly width
    // by 600.
    const int menuHeight = w->height() - w->Content->height();
    // Each widening from 800 to 900 pixels computes generations 500 to
    // 600 and fails. Every step is resized: the plot's length follows it.
    QList<int> plotPoints;
    // The first failure shows a box. While it is up, four more resizes arrive, each one followed
    // by a short wait so its resize event is handled.
    ui.whileShown = [&] {
        for (int width : {800, 900, 800, 900}) {
            w->resize(width, 600 + menuHeight);
            QTest::qWait(10);
            plotPoints.append(w->PlotPoints);
        }
    };
    w->resize(900, 600 + menuHeight);
    // QTRY waits for the first resize to fail and report. The hook is then cleared so that no
    // later box starts another round of resizes.
    QTRY_VERIFY(!ui.messages.isEmpty());
    ui.whileShown = nullptr;
    QTRY_COMPARE(plotPoints.size(), 4);
    QTest::qWait(20);
    QCOMPARE(w->Content->size(), QSize(900, 600));
    // Every step is applied even though the widenings fail, and PlotPoints follows each width:
    // 250, 300, 250, 300.
    QCOMPARE(plotPoints, QList<int>({250, 300, 250, 300}));
    QCOMPARE(w->PlotPoints, 300);
    // Only one message is recorded for the first failure. The widenings made while the box was
    // open add none.
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages.constFirst().endsWith(QStringLiteral("CalculateSymmetric: Out of bounds")));
    // The DraggingUi goes out of scope when this test ends, so the shared services are put back
    // for later tests.
    UiServices::install(m_ui.get());
}

void TestWindowGame::activationClearsFocus()
{
    ShownGameWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    w->VarBaseline->setFocus();
    QCOMPARE(w->focusWidget(), w->VarBaseline);
    // The activation event is sent directly, so the test does not depend on the window manager.
    // Focus moves from the field to Content, the window's background.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.window, &activate);
    QCOMPARE(w->focusWidget(), w->Content);
}

void TestWindowGame::backgroundClickEndsEditing()
{
    ShownGameWindow w;
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // A payoff cell being edited: Insert π is on while it has the focus.
    MatrixEditStyled* cell = w->grid()->MatrixEdit1(1, 1);
    QTest::mouseClick(cell->viewport(), Qt::LeftButton);
    QVERIFY(cell->hasFocus());
    QVERIFY(CommandRouter::instance().item("MatrixInsertPi")->isEnabled());
    // An empty spot of the payoff group ends the edit.
    QTest::mouseClick(w->GroupMatrixDef, Qt::LeftButton, {}, QPoint(590, 160));
    QVERIFY(!cell->hasFocus());
    QCOMPARE(QApplication::focusWidget(), w->Content);
    QVERIFY(!CommandRouter::instance().item("MatrixInsertPi")->isEnabled());
    w->VarBaseline->setFocus();
    // A click on Content itself also takes the focus from a numeric field.
    QTest::mouseClick(w->Content, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), w->Content);
}

void TestWindowGame::enablingPass_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("revert");
    // Save is on unless the game is saved and unchanged. Revert is on only when there is a file
    // and the game has changed since it was saved.
    QTest::newRow("untitled, unchanged") << false << false << true << false;
    QTest::newRow("saved, unchanged") << true << false << false << false;
    QTest::newRow("saved, changed") << true << true << true << true;
    QTest::newRow("untitled, changed") << false << true << true << false;
}

void TestWindowGame::enablingPass()
{
    QFETCH(bool, hasFile);
    QFETCH(bool, dirty);
    QFETCH(bool, save);
    QFETCH(bool, revert);
    ShownGameWindow w;
    // Every command the window owns, so the pass has something to enable.
    for (const QString& name : kItems)
        if (!w->hasMenuHandler(name))
            w->addMenuHandler(name, [](int) { return true; });
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    // Only whether GameFile is empty differs between the rows; the path is not read or written
    // here.
    w->GameFile = hasFile ? QStringLiteral("/tmp/kelvane-test.kvg") : QString();
    w->SetDirtyFlag(dirty);
    QCOMPARE(w->Dirty, dirty);
    QCOMPARE(w->isWindowModified(), dirty);

    CommandRouter& router = CommandRouter::instance();
    router.enablingPass();
    QCOMPARE(router.item("FileSave")->isEnabled(), save);
    QCOMPARE(router.item("FileRevert")->isEnabled(), revert);
    // Undo stays off even though it now has a handler, so the pass applies the window's own rule
    // for it.
    QVERIFY(!router.item("EditUndo")->isEnabled());
    for (const char* name : {"FileSaveAs", "FileSaveCopy", "FileClose", "FileExportPlot", "FileExportResults",
                             "FilePrint", "EditCopyPlot", "MatrixConfigureGame"})
        QVERIFY2(router.item(name)->isEnabled(), name);
    QCOMPARE(router.item("WindowShowNotes")->text(), QStringLiteral("Show Notes"));
    // The flag is cleared before the window is discarded, because a changed window asks before
    // closing, as closeAskWhenChanged shows.
    w->SetDirtyFlag(false);
}

void TestWindowGame::closeCommandThroughRouter()
{
    ShownGameWindow w;
    const QString file = QDir::temp().absoluteFilePath(QStringLiteral("kelvane-close-test.kvg"));
    // The recent list is emptied first, so the check after the close sees only this window's file.
    RecentDocuments::instance().clear();
    w->GameFile = file;
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QAction* notesItem = CommandRouter::instance().item(QStringLiteral("WindowShowNotes"));
    // The text is set to "Hide Notes" first, so that its change back to "Show Notes" shows the
    // window's close code ran.
    notesItem->setText(QStringLiteral("Hide Notes"));
    // The lowercase name still reaches the window's close command through the router.
    QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("fileclose")));
    // Unchanged: closed at once, without a question; the file goes first in
    // the recent list and the window's state is stored under its path.
    QCOMPARE(m_ui->questions.size(), 0);
    // The window's close ran: the notes item names what it does next.
    QVERIFY(!w->isVisible());
    QCOMPARE(notesItem->text(), QStringLiteral("Show Notes"));
    QCOMPARE(RecentDocuments::instance().files(), QStringList{file});
    QVERIFY(BPrefs::HasKey(file));
    // The window is deleted later through WA_DeleteOnClose, so QTRY waits for the QPointer to
    // become null.
    QTRY_VERIFY(w.window.isNull());
}

void TestWindowGame::closeAskWhenChanged_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("keepOpen");
    // The answers index the save question's buttons: 1 is Cancel and 2 is Don't Save, as the row
    // names state.
    QTest::newRow("cancel keeps it open") << 1 << true;
    QTest::newRow("don't save closes it") << 2 << false;
}

void TestWindowGame::closeAskWhenChanged()
{
    QFETCH(int, answer);
    QFETCH(bool, keepOpen);
    ShownGameWindow w;
    // The clean title is the name the save question uses, as the expected message shows.
    setCleanTitle(w.window, QStringLiteral("Untitled 3"));
    RecentDocuments::instance().clear();
    m_ui->questions.clear();
    m_ui->answers = {answer};
    QAction* notesItem = CommandRouter::instance().item(QStringLiteral("WindowShowNotes"));
    notesItem->setText(QStringLiteral("Hide Notes"));
    w->show();
    w->SetDirtyFlag(true);
    QVERIFY(w->Dirty);
    // FileClose reports true for both answers. Whether the window actually closed shows only in
    // IsClosing, visibility and the notes item.
    QVERIFY(w->FileClose());
    QCOMPARE(m_ui->questions.size(), 1);
    QCOMPARE(m_ui->questions[0].message,
             QStringLiteral("Do you want to save changes to Untitled 3 before closing?"));
    if (keepOpen) {
        QVERIFY(w->isVisible());
        QVERIFY(w->Dirty);
        QVERIFY(!w->IsClosing);
        // With Cancel chosen, the window's close did not run, so the notes item keeps the text the
        // test gave it.
        QCOMPARE(notesItem->text(), QStringLiteral("Hide Notes")); // the window's close did not run
    } else {
        QVERIFY(w->IsClosing);
        QCOMPARE(notesItem->text(), QStringLiteral("Show Notes"));
        // An untitled game leaves the recent list alone.
        QVERIFY(RecentDocuments::instance().isEmpty());
        QTRY_VERIFY(w.window.isNull());
    }
}

void TestWindowGame::secondCloseWhileAskingIsIgnored()
{
    ShownGameWindow w;
    w->show();
    w->SetDirtyFlag(true);
    m_ui->questions.clear();
    // The question's answer arrives after a second close request reached
    // the window while the question was open.
    bool innerAccepted = true;
    // This local service answers Cancel. Before it answers, it runs whileOpen, which sends a
    // second close to the window while the first question is still open.
    struct Asking : ScriptedUiServices {
        std::function<void()> whileOpen;
        int ask(const Question& q) override
        {
            questions.append(q);
            whileOpen();
            return 1; // Cancel
        }
    } asking;
    // The inner close must be refused: the window is still waiting for its first answer and has
    // not decided to close.
    asking.whileOpen = [&] { innerAccepted = w->close(); };
    QVERIFY(w->FileClose());
    QCOMPARE(asking.questions.size(), 1);
    QVERIFY(!innerAccepted);
    QVERIFY(w->isVisible());
    // The local Asking service dies with this test, so m_ui is installed again for later tests.
    UiServices::install(m_ui.get());
}

void TestWindowGame::saveAndRevertThroughRouter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Hawks.kvg"));
    ShownGameWindow w;
    setCleanTitle(w.window, QStringLiteral("Untitled"));
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w->Baseline = 10;
    w->SetDirtyFlag(true);
    CommandRouter& router = CommandRouter::instance();
    // The game is untitled, so Save asks for a name. The scripted answer is the path in the
    // temporary directory.
    m_ui->saveNames = {path};
    QVERIFY(router.dispatch(QStringLiteral("FileSave")));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(w->GameFile, path);
    // The title becomes the file's base name, without its folder or extension.
    QCOMPARE(cleanTitle(w.window), QStringLiteral("Hawks"));
    QVERIFY(!w->Dirty);
    QVERIFY(!w->isWindowModified());
    router.enablingPass();
    QVERIFY(!router.item("FileSave")->isEnabled());
    QVERIFY(!router.item("FileRevert")->isEnabled());

    // An edit, then Revert: the saved game comes back, unchanged.
    emit w->VarBaseline->ValueChange(50);
    QCOMPARE(w->Baseline, 50.0);
    QVERIFY(w->Dirty);
    router.enablingPass();
    QVERIFY(router.item("FileRevert")->isEnabled());
    // Answer 0 is queued for the question Revert asks before it reloads.
    m_ui->answers = {0};
    QVERIFY(router.dispatch(QStringLiteral("FileRevert")));
    QCOMPARE(w->Baseline, 10.0);
    // The field shows the reloaded value as well, so window and field agree after the reload.
    QCOMPARE(w->VarBaseline->value, 10.0);
    QVERIFY(!w->Dirty);
    // SuppressUpdate is off again after the reload, so later edits recompute as usual.
    QVERIFY(!w->SuppressUpdate);
}

void TestWindowGame::cellEditRecalculatesAndMarksChanged()
{
    ShownGameWindow w;
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    MatrixEditStyled* cell = w->grid()->MatrixEdit1(0, 0);
    QTest::mouseClick(cell->viewport(), Qt::LeftButton);
    QVERIFY(cell->hasFocus());
    // Typing into the cell updates both its text and its parsed value, and it recalculates at once
    // without waiting for Return.
    QTest::keyClicks(cell, QStringLiteral("5"));
    QCOMPARE(w->MatrixText1(0, 0), QStringLiteral("5"));
    QCOMPARE(w->MatrixValue1(0, 0), 5.0);
    // Strategy 1 now earns more: its share grows along the run.
    QVERIFY(w->Frequency1(w->PlotPoints, 0) > 0.5);
    QVERIFY(w->Dirty);
    QVERIFY(w->isWindowModified());
    // Return leaves the cell.
    QTest::keyClick(cell, Qt::Key_Return);
    QVERIFY(!cell->hasFocus());
}

KELVANE_TEST_MAIN(TestWindowGame)
#include "tst_windowgame.moc"
