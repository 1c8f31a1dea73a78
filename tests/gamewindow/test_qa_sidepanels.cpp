// Every edit of the side panels, made as the user makes it (typing, arrows,
// wheel, check boxes), recalculates the game and marks it changed; the plot
// settings recalculate without marking it. A mutation chosen from the plot's
// menu splits the run at its generation.

#include "TestMain.h"

#include "Controls.h"
#include "GamePlotCanvas.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "ShownGameWindow.h"
#include "WindowGame.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>

namespace {

using Edit = std::function<void(WindowGame&)>;

// Focus and a full selection come first, so the keys land in this field and replace what it holds,
// as a user's select-and-type would. QTest::keyClicks sends one press and release per character,
// so every keystroke goes through the field's own key handling.
void typeInto(VariableField* f, const QString& text)
{
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
}

// Builds one upward wheel notch: an angle delta of 120 is one standard step in Qt. The event is
// placed at local point (5, 5), and its global position is mapped from that point.
// QApplication::sendEvent delivers the event synchronously, so the field's reaction is complete
// when this returns.
void wheelUp(QWidget* w)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Rock-paper-scissors with a variable win, so that the weights, the
// variable, the relatedness, the baseline and the minimum frequency all
// move the run.
void setUpGame(WindowGame& w, bool related, bool limited)
{
    // The counts are stored before SetGameType is called, the same order applyGameType uses in the
    // panels test.
    w.RoleCount = 1;
    w.StrategyCount = 3;
    w.Variable(0) = QStringLiteral("a");
    w.VariableVal(0) = 2;
    w.SetGameType(1, 3, true);
    // Each strategy scores -1 against one rival and the variable a against the other, so a change
    // to a's value moves every row of the run.
    const char* m[3][3] = {{"0", "-1", "a"}, {"a", "0", "-1"}, {"-1", "a", "0"}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            w.MatrixText1(i, j) = QString::fromLatin1(m[i][j]);
    // Unequal starting weights, so the run does not start at a resting mix.
    w.Proportions1(0) = 100;
    w.Proportions1(1) = 50;
    w.Proportions1(2) = 20;
    w.Baseline = 3;
    w.Related = related;
    w.Relatedness = 0.5;
    w.MinFrequencyUsed = limited;
    w.MinFrequency = 0.01;
    // ShowAllValues fills the controls while SuppressUpdate is raised. The single recalculation
    // for the setup is the UpdateAll that follows.
    w.SuppressUpdate = true;
    w.ShowAllValues();
    w.SuppressUpdate = false;
    w.UpdateAll();
    // Clears the flag so that each data row starts clean. editsRecalculate checks this before it
    // applies the edit.
    w.SetDirtyFlag(false);
}

} // namespace

class TestQaSidePanels : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedUiServices> m_ui;
    // A QPointer, so cleanup can tell whether the window still exists before discarding it.
    QPointer<WindowGame> m_window;

private slots:
    // Runs before every test function and before every data row, so each edit gets a fresh window
    // and empty scripted boxes.
    void init()
    {
        m_ui = std::make_unique<ScriptedUiServices>();
        QVERIFY(showNewGameWindow(m_window));
    }
    void cleanup()
    {
        // The window is discarded first. An empty message list then proves that no error box
        // appeared at any point in the row.
        discardGameWindow(m_window);
        QVERIFY(m_ui->messages.isEmpty());
        m_ui.reset();
    }

    // related and limited decide the switches that are on before the edit, so the relatedness and
    // minimum-frequency rows start with their fields enabled. tablesChange and marksChanged are
    // what the edit must do to Frequency1 and to the changed flag.
    void editsRecalculate_data()
    {
        QTest::addColumn<bool>("related");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("tablesChange");
        QTest::addColumn<bool>("marksChanged");
        auto row = [](const char* name, bool related, bool limited, Edit edit, bool changes, bool marks) {
            QTest::newRow(name) << related << limited << edit << changes << marks;
        };
        row("weight typed", false, false, [](WindowGame& w) { typeInto(w.PropValue[0], "300"); }, true, true);
        row("weight arrow", false, false,
            [](WindowGame& w) { QTest::mouseClick(w.PropArrows[2]->upButton(), Qt::LeftButton); }, true, true);
        row("variable typed", false, false, [](WindowGame& w) { typeInto(w.VarValue[0], "5"); }, true, true);
        row("variable wheel", false, false, [](WindowGame& w) { wheelUp(w.VarValue[0]); }, true, true);
        row("related switched on", false, false, [](WindowGame& w) { w.CheckRelated->click(); }, true, true);
        row("relatedness arrow", true, false,
            [](WindowGame& w) { QTest::mouseClick(w.VarRelatednessArrows->downButton(), Qt::LeftButton); }, true,
            true);
        row("baseline typed", false, false, [](WindowGame& w) { typeInto(w.VarBaseline, "1.5"); }, true, true);
        row("limit switched on", false, false, [](WindowGame& w) { w.CheckLimitFreq->click(); }, true, true);
        row("minimum frequency arrow", false, true,
            [](WindowGame& w) { QTest::mouseClick(w.FreqLimitArrows->upButton(), Qt::LeftButton); }, true, true);
        row("minimum frequency typed", false, true, [](WindowGame& w) { typeInto(w.FreqLimitEdit, "0.05"); },
            true, true);
        // A plot setting: the tables are computed again, but the game is not marked as changed.
        row("generations per point", false, false, [](WindowGame& w) { w.DispGenerations->setCurrentIndex(4); },
            true, false);
        // Switching to curves only changes how the run is drawn, so neither the tables nor the
        // flag move.
        row("curves", false, false, [](WindowGame& w) { w.DispTypeRad[1]->click(); }, false, false);
    }
    void editsRecalculate()
    {
        QFETCH(bool, related);
        QFETCH(bool, limited);
        QFETCH(Edit, edit);
        QFETCH(bool, tablesChange);
        QFETCH(bool, marksChanged);
        WindowGame& w = *m_window;
        setUpGame(w, related, limited);
        QVERIFY(!w.Dirty);
        // A copy of the whole table taken before the edit. Any cell that differs afterwards counts
        // as a recalculation.
        const Array2D<double> before = w.Frequency1;
        edit(w);
        QCOMPARE(w.Frequency1 != before, tablesChange);
        QCOMPARE(w.Dirty, marksChanged);
        // The window's modified mark must follow Dirty in both directions.
        QCOMPARE(w.isWindowModified(), marksChanged);
    }

    void chosenMutationSplitsTheRun()
    {
        WindowGame& w = *m_window;
        setUpGame(w, false, false);
        const Array2D<double> before = w.Frequency1;
        // "Remove Strategy 1" at generation 120, chosen from the real menu.
        QAction* chosen = nullptr;
        // Scripted answer to the popup: it looks through the real menu's actions and returns the
        // one whose data is "kill/120/0/0". A null return would mean no such item was offered.
        m_ui->menuAnswer = [&](QMenu& menu) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->data().toString() == QStringLiteral("kill/120/0/0"))
                    chosen = a;
            return chosen;
        };
        const PlotGeometry& geo = w.GamePlot->geometry();
        // The multiplication runs first, then the integer division. With GenPerPoint 4, 2 * 120 /
        // 4 = 60, so the click lands 60 pixels right of the plot's left edge. The click sits 20
        // pixels below the plot's top edge, inside the plot.
        const int x = geo.PlotLeft + 2 * 120 / w.GenPerPoint; // two pixels a point
        QTest::mouseClick(w.GamePlot, Qt::RightButton, Qt::NoModifier, QPoint(x, geo.PlotTop + 20));
        QVERIFY(chosen);
        QVERIFY(w.Mutation.Use);
        QCOMPARE(w.Mutation.Gen, 120);
        QCOMPARE(w.GamePlot->mutationGen(), 120);
        QVERIFY(w.Dirty);
        const int row = w.RowOfGeneration(120);
        // Before the mutation the run is the same; from its row on, strategy 1
        // is gone.
        for (int r = 0; r < row; ++r)
            for (int s = 0; s < 3; ++s)
                QCOMPARE(w.Frequency1(r, s), before(r, s));
        // Strategy 1 is present at the mutation's row before the split, so the zeros checked below
        // are a real change.
        QVERIFY(before(row, 0) > 0);
        // The bound is inclusive, so the table has PlotPoints + 1 rows and the last one is checked
        // too.
        for (int r = row; r <= w.PlotPoints; ++r)
            QCOMPARE(w.Frequency1(r, 0), 0.0);
        // The scripted answer is dropped so that no later popup reuses the lambda, which captures
        // locals of this function.
        m_ui->menuAnswer = nullptr;

        // An item without a command changes nothing.
        w.SetDirtyFlag(false);
        const Array2D<double> split = w.Frequency1;
        // An empty command string stands for a menu item that carries no command.
        w.MutationMenu_Action(QString());
        QVERIFY(w.Mutation.Use);
        QCOMPARE(w.Mutation.Gen, 120);
        QCOMPARE(w.GamePlot->mutationGen(), 120);
        QVERIFY(w.Frequency1 == split);
        QVERIFY(!w.Dirty);
    }
};

KELVANE_TEST_MAIN(TestQaSidePanels)
#include "test_qa_sidepanels.moc"
