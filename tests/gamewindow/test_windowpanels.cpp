// The game window's side panels and results panel: proportion slots by game
// type and width, variable rows, conditions, the refill from the game, the
// plot settings, the read-out and the mutation menu.

#include "TestMain.h"

#include "Controls.h"
#include "GamePlotCanvas.h"
#include "Geometry.h"
#include "PlotReadout.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowGame.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <memory>

namespace {

struct WindowHolder {
    // The window is tracked by a QPointer, so the destructor skips the delete when the window is
    // already gone.
    QPointer<WindowGame> window{WindowGame::create()};
    ~WindowHolder()
    {
        if (window) {
            // IsClosing is raised before the delete, in the same order the resize test uses when
            // it tears its window down.
            window->IsClosing = true;
            delete window.data();
        }
    }
    WindowGame* operator->() const { return window.data(); }
    WindowGame& operator*() const { return *window; }
};

// Shows the window only when it is hidden, and waits until it is exposed, so the resize acts on a
// real on-screen window. QTRY_COMPARE polls, because Content may reach its size only after later
// events. A failing QVERIFY here returns from this helper only, not from the test.
void resizeContent(WindowGame& w, int width, int height)
{
    if (!w.isVisible()) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    w.resize(width, height);
    QTRY_COMPARE(w.Content->size(), QSize(width, height));
}

// Applies a game type as a read document does: counts first, then a forced
// rebuild and the refill.
void applyGameType(WindowGame& w, int roles, int strategies)
{
    // Same order as a read document: counts, a forced rebuild through SetGameType's third
    // argument, refilling the controls, then recalculation.
    w.RoleCount = roles;
    w.StrategyCount = strategies;
    w.SetGameType(roles, strategies, true);
    w.ShowAllValues();
    w.UpdateAll();
}

} // namespace

class TestWindowPanels : public QObject {
    Q_OBJECT

private slots:
    // One set of scripted boxes serves the whole class. Unlike the side-panel test, it is not
    // recreated for each function.
    void initTestCase() { m_ui = std::make_unique<ScriptedUiServices>(); }

    void twoRoleProportionSlots_data();
    void twoRoleProportionSlots();
    void backToOneRoleReparentsSlots();
    void proportionEditUpdatesTags();
    void variableRows();
    void relatedSwitch();
    void refillSelectsGenerations_data();
    void refillSelectsGenerations();
    void plotSettingsRecomputeWithoutChange();
    void readoutFollowsPointer();
    void mutationMenu();

private:
    std::unique_ptr<ScriptedUiServices> m_ui;
};

// Every 200 pixels of extra width move role 2's group 100 pixels right and widen it by 100:
// 326/296 at 800 becomes 426/396 at 1000. Role 2's labels start 9 pixels inside the group (326 + 9
// = 335) and are 99 pixels apart.
void TestWindowPanels::twoRoleProportionSlots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("strategies");
    QTest::addColumn<QRect>("group1");
    QTest::addColumn<QList<int>>("role2LabelLefts");
    QTest::newRow("2x2 at 800") << 800 << 2 << QRect(326, 325, 296, 72) << QList<int>{335, 434};
    QTest::newRow("2x2 at 1000") << 1000 << 2 << QRect(426, 325, 396, 72) << QList<int>{435, 534};
    QTest::newRow("3x3 at 1000") << 1000 << 3 << QRect(426, 325, 396, 72) << QList<int>{435, 534, 633};
}

void TestWindowPanels::twoRoleProportionSlots()
{
    QFETCH(int, width);
    QFETCH(int, strategies);
    QFETCH(QRect, group1);
    QFETCH(QList<int>, role2LabelLefts);
    WindowHolder w;
    QWidget* top = w.window;
    applyGameType(*w, 2, strategies);
    resizeContent(*w, width, 600);
    QCOMPARE(contentRect(w->GroupProp[1]), group1);
    // Role 1's group grows by half the extra width. At 1000 that is 296 + 200 / 2 = 396, the same
    // width as role 2's group.
    QCOMPARE(contentRect(w->GroupProp[0]).width(), 296 + (width - 800) / 2);
    QCOMPARE(w->GroupProp[0]->title(), QStringLiteral("Initial Proportions (Role 1)"));
    QCOMPARE(w->GroupProp[1]->title(), QStringLiteral("Initial Proportions (Role 2)"));
    // An empty role name takes its label into the game, through the plot.
    QCOMPARE(w->RoleName(1), QStringLiteral("Role 2"));
    // Slot i belongs to role 1 and slot i + 3 to role 2. Slots beyond the strategy count must be
    // hidden in both roles, yet role 2's labels must stay parented to its group.
    for (int i = 0; i < 3; ++i) {
        const bool used = i < strategies;
        QCOMPARE(w->PropValue[i]->isVisibleTo(top), used);
        QCOMPARE(w->PropValue[i + 3]->isVisibleTo(top), used);
        QCOMPARE(w->PropLabel[i + 3]->parentWidget(), w->GroupProp[1]);
        // Role 1's labels sit at 27, 127 and 227, one every 100 pixels whatever the width.
        QCOMPARE(contentRect(w->PropLabel[i]).left(), 27 + 100 * i);
        if (used) {
            QCOMPARE(contentRect(w->PropLabel[i + 3]).left(), role2LabelLefts[i]);
            // Within a slot, the value field starts 11 pixels after the label and the arrows 57
            // pixels after it.
            QCOMPARE(contentRect(w->PropValue[i + 3]).left(), role2LabelLefts[i] + 11);
            QCOMPARE(contentRect(w->PropArrows[i + 3]).left(), role2LabelLefts[i] + 57);
        }
    }
    QCOMPARE(w->PropLabel[3]->palette().color(QPalette::WindowText), QColor(0xFF6600));
}

void TestWindowPanels::backToOneRoleReparentsSlots()
{
    WindowHolder w;
    QWidget* top = w.window;
    applyGameType(*w, 2, 3);
    // Going from 2 roles with 3 strategies to 1 role with 6 reuses slots 3 to 5, which role 2's
    // group held before.
    applyGameType(*w, 1, 6);
    QVERIFY(!w->GroupProp[1]->isVisibleTo(top));
    QCOMPARE(w->GroupProp[0]->title(), QStringLiteral("Initial Proportions"));
    for (int i = 3; i < 6; ++i) {
        QCOMPARE(w->PropLabel[i]->parentWidget(), w->GroupProp[0]);
        QVERIFY(w->PropValue[i]->isVisibleTo(top));
        // The moved slots continue role 1's pitch at 327, 427 and 527, and their labels are
        // renumbered as strategies 4 to 6.
        QCOMPARE(contentRect(w->PropLabel[i]).left(), 27 + 100 * i);
        QCOMPARE(w->PropLabel[i]->text(), QStringLiteral("Strategy %1").arg(i + 1));
    }
}

void TestWindowPanels::proportionEditUpdatesTags()
{
    WindowHolder w;
    applyGameType(*w, 1, 3);
    // Weights 1, 1 and 2 sum to 4, so the tags read 25.0%, 25.0% and 50.0%.
    w->Proportions1(0) = 1;
    w->Proportions1(1) = 1;
    w->Proportions1(2) = 2;
    w->UpdateAll();
    QCOMPARE(w->PropValue[0]->toolTip(), QStringLiteral("25.0%"));
    QCOMPARE(w->PropValue[2]->toolTip(), QStringLiteral("50.0%"));
    // Filling weights from the game with UpdateAll does not count as a user's change.
    QVERIFY(!w->Dirty);
    // A user's entry: stored, tags of the whole role, recomputed, changed.
    const double before = w->Frequency1(1, 2);
    // The field's signal is raised directly, as a finished entry of 6 would raise it. The sum
    // becomes 8, so slot 0 shows 1/8 = 12.5% and slot 2 shows 6/8 = 75.0%.
    emit w->PropValue[2]->ValueChange(6);
    QCOMPARE(w->Proportions1(2), 6.0);
    QCOMPARE(w->PropValue[0]->toolTip(), QStringLiteral("12.5%"));
    QCOMPARE(w->PropValue[2]->toolTip(), QStringLiteral("75.0%"));
    // Row 1 of strategy 2 must have grown, which shows the run was computed again with the heavier
    // weight.
    QVERIFY(w->Frequency1(1, 2) > before);
    QVERIFY(w->Dirty);
    // All weights 0: no share to show, and no "nan%".
    w->Proportions1.fill(0);
    w->ProportionHelpTagsUpdate();
    QVERIFY(!w->PropValue[0]->toolTip().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
}

void TestWindowPanels::variableRows()
{
    WindowHolder w;
    QWidget* top = w.window;
    // Only variables 0 and 2 have names; row 1 stays empty and must be hidden.
    w->Variable(0) = QStringLiteral("a");
    w->VariableDef(0) = QStringLiteral("cost & benefit");
    w->Variable(2) = QStringLiteral("B");
    w->VariableVal(2) = 2.5;
    w->UpdateAll();
    QVERIFY(w->VarValue[0]->isVisibleTo(top));
    QVERIFY(!w->VarValue[1]->isVisibleTo(top));
    QVERIFY(w->VarValue[2]->isVisibleTo(top));
    // The first shown row has its label at 38 and its field 22 pixels lower at 60. The next shown
    // row starts 59 pixels further down, at 97, even though variable 1 between them is skipped.
    QCOMPARE(contentRect(w->VarLabel[0]).top(), 38);
    QCOMPARE(contentRect(w->VarValue[0]).top(), 60);
    QCOMPARE(contentRect(w->VarLabel[2]).top(), 97);
    QCOMPARE(contentRect(w->VarLetterLabel[2]).top(), 119);
    QCOMPARE(contentRect(w->VarValArrows[2]).top(), 119);
    QCOMPARE(w->VarLetterLabel[0]->text(), QStringLiteral("a ="));
    QCOMPARE(w->VarLabel[0]->text(), QStringLiteral("cost & benefit"));
    // The definition contains '&'. Plain text format makes it show as typed, rather than being
    // read as markup or a mnemonic.
    QCOMPARE(w->VarLabel[0]->textFormat(), Qt::PlainText);
    QCOMPARE(w->VarValue[2]->value, 2.5);
    // A variable removed from the game leaves no row behind.
    w->Variable(0).clear();
    w->UpdateAll();
    QVERIFY(!w->VarValue[0]->isVisibleTo(top));
    QVERIFY(!w->VarLabel[0]->isVisibleTo(top));
    // Once variable 0 is cleared, variable 2 moves up to the first row position, 38.
    QCOMPARE(contentRect(w->VarLabel[2]).top(), 38);
    QVERIFY(!w->Dirty);
}

void TestWindowPanels::relatedSwitch()
{
    WindowHolder w;
    w->Relatedness = 0.5;
    // The stored relatedness is shown even while the switch is off; the field is then disabled
    // rather than emptied.
    w->ShowAllValues();
    QVERIFY(!w->VarRelatedness->isEnabled());
    QCOMPARE(w->VarRelatedness->value, 0.5);
    // setChecked fires the same handling as a click: the flag is stored, the field and its arrows
    // are enabled, and the game is marked changed.
    w->CheckRelated->setChecked(true);
    QVERIFY(w->Related);
    QVERIFY(w->VarRelatedness->isEnabled());
    QVERIFY(w->VarRelatednessArrows->isEnabled());
    QVERIFY(w->Dirty);
    w->CheckRelated->setChecked(false);
    QVERIFY(!w->Related);
    // Switching off disables the field but keeps the value, so switching back on restores 0.5.
    QCOMPARE(w->Relatedness, 0.5);
    QVERIFY(!w->VarRelatedness->isEnabled());
    // The limit switch enables its field the same way.
    w->CheckLimitFreq->setChecked(true);
    QVERIFY(w->MinFrequencyUsed);
    QVERIFY(w->FreqLimitEdit->isEnabled() && w->FreqLimitArrows->isEnabled());
}

void TestWindowPanels::refillSelectsGenerations_data()
{
    // stored is the GenPerPoint value in the game, row is the entry the list must select, and
    // applied is the value that ends up in the window and the plot. 40, 4 and 100 are kept as they
    // are. 3 and 0 have no entry: row 0 is selected and 1 is applied.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("applied");
    QTest::newRow("40") << 40 << 5 << 40;
    QTest::newRow("4") << 4 << 2 << 4;
    QTest::newRow("100") << 100 << 6 << 100;
    QTest::newRow("off the table") << 3 << 0 << 1;
    QTest::newRow("zero") << 0 << 0 << 1;
}

void TestWindowPanels::refillSelectsGenerations()
{
    QFETCH(int, stored);
    QFETCH(int, row);
    QFETCH(int, applied);
    WindowHolder w;
    // The test starts from row 0 with the flag cleared, so a Dirty seen later would have to come
    // from the refill.
    w->DispGenerations->setCurrentIndex(0);
    w->SetDirtyFlag(false);
    w->GenPerPoint = stored;
    // With areas off, the refill must check the second display button and tell the plot to draw
    // curves.
    w->PlotAreas = false;
    w->SuppressUpdate = true;
    w->ShowAllValues();
    w->SuppressUpdate = false;
    w->UpdateAll();
    QCOMPARE(w->DispGenerations->currentIndex(), row);
    QCOMPARE(w->GenPerPoint, applied);
    QCOMPARE(w->GamePlot->genPerPoint(), applied);
    QVERIFY(w->DispTypeRad[1]->isChecked());
    QVERIFY(!w->GamePlot->displayAreas());
    QVERIFY(!w->Dirty);
}

void TestWindowPanels::plotSettingsRecomputeWithoutChange()
{
    WindowHolder w;
    w->show();
    // "200 gen." chosen by the user.
    w->DispGenerations->setCurrentIndex(2);
    QCOMPARE(w->GenPerPoint, 4);
    QCOMPARE(w->GamePlot->genPerPoint(), 4);
    w->DispTypeRad[1]->click();
    QVERIFY(!w->PlotAreas);
    QVERIFY(!w->GamePlot->displayAreas());
    w->DispTypeRad[0]->click();
    QVERIFY(w->PlotAreas);
    QVERIFY(w->GamePlot->displayAreas());
    // Neither the generations list nor the display buttons mark the game as changed.
    QVERIFY(!w->Dirty);
    QVERIFY(!w->isWindowModified());

    // A click on the button already checked recalculates all the same: a
    // marked row is computed again, from the mouse and from the space bar.
    for (bool mouse : {true, false}) {
        // A value that a recalculation never leaves is planted in row 100. If it is gone after a
        // click on the button that is already checked, that click recomputed the tables.
        w->Frequency1(100, 0) = -1;
        if (mouse)
            QTest::mouseClick(w->DispTypeRad[0], Qt::LeftButton);
        else
            QTest::keyClick(w->DispTypeRad[0], Qt::Key_Space);
        QVERIFY(w->DispTypeRad[0]->isChecked());
        QVERIFY(w->Frequency1(100, 0) >= 0);
    }
}

void TestWindowPanels::readoutFollowsPointer()
{
    WindowHolder w;
    QWidget* top = w.window;
    // The arguments 10 and 5 with false show the read-out, and its text must include the 10. The
    // arguments -1 and -1 hide it. Neither changes the game.
    emit w->GamePlot->MouseOverPlot(10, 5, false);
    QVERIFY(w->PlotReport->isVisibleTo(top));
    QVERIFY(w->PlotReport->text().contains(QStringLiteral("10")));
    emit w->GamePlot->MouseOverPlot(-1, -1, false);
    QVERIFY(!w->PlotReport->isVisibleTo(top));
    QVERIFY(!w->Dirty);
}

void TestWindowPanels::mutationMenu()
{
    WindowHolder w;
    // Dismissed: nothing changes.
    m_ui->menuAnswer = [](QMenu&) -> QAction* { return nullptr; };
    emit w->GamePlot->MouseMenuClick(121);
    QVERIFY(!w->MutationMenu->isEmpty());
    QVERIFY(!w->Mutation.Use);
    QVERIFY(!w->Dirty);
    // The first item that carries a command is chosen.
    QString chosenText;
    // Picks the first enabled non-separator item whose data holds a command that does not begin
    // with "reset", and records its text to prove one was found.
    m_ui->menuAnswer = [&](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions())
            if (!a->isSeparator() && a->isEnabled() && !a->data().toString().isEmpty()
                && !a->data().toString().startsWith(QStringLiteral("reset"))) {
                chosenText = a->text();
                return a;
            }
        return nullptr;
    };
    emit w->GamePlot->MouseMenuClick(121);
    QVERIFY(!chosenText.isEmpty());
    QVERIFY(w->Mutation.Use);
    // The plot's marker and the stored mutation must agree on the generation.
    QCOMPARE(w->GamePlot->mutationGen(), w->Mutation.Gen);
    QVERIFY(w->Dirty);
    m_ui->menuAnswer = nullptr;
}

KELVANE_TEST_MAIN(TestWindowPanels)
#include "test_windowpanels.moc"
