// The game window's side panels and results panel: proportion slots by game
// type and width, variable rows, conditions, the refill from the game, the
// user's edits of the panels, the plot settings, the plot's colours, the
// read-out, and the mutation menu with names from a document.

#include "TestMain.h"

#include "ControlLook.h"
#include "Controls.h"
#include "GamePlotCanvas.h"
#include "Geometry.h"
#include "Globals.h"
#include "PlotReadout.h"
#include "ShownGameWindow.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowGame.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>

namespace {

// Applies a game type as a read document does: counts first, then a forced
// rebuild and the refill.
void applyGameType(WindowGame& w, int roles, int strategies)
{
    w.RoleCount = roles;
    w.StrategyCount = strategies;
    w.SetGameType(roles, strategies, true);
    w.ShowAllValues();
    w.UpdateAll();
}

using Edit = std::function<void(WindowGame&)>;

void typeInto(VariableField* f, const QString& text)
{
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
}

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
    w.RoleCount = 1;
    w.StrategyCount = 3;
    w.Variable(0) = QStringLiteral("a");
    w.VariableVal(0) = 2;
    w.SetGameType(1, 3, true);
    const char* m[3][3] = {{"0", "-1", "a"}, {"a", "0", "-1"}, {"-1", "a", "0"}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            w.MatrixText1(i, j) = QString::fromLatin1(m[i][j]);
    w.Proportions1(0) = 100;
    w.Proportions1(1) = 50;
    w.Proportions1(2) = 20;
    w.Baseline = 3;
    w.Related = related;
    w.Relatedness = 0.5;
    w.MinFrequencyUsed = limited;
    w.MinFrequency = 0.01;
    w.SuppressUpdate = true;
    w.ShowAllValues();
    w.SuppressUpdate = false;
    w.UpdateAll();
    w.SetDirtyFlag(false);
}

} // namespace

class TestWindowPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_ui = std::make_unique<ScriptedUiServices>(); }
    void init() { m_ui->messages.clear(); }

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

    // Every edit of the side panels, made as the user makes it (typing,
    // arrows, wheel, check boxes), recalculates the game and marks it
    // changed; the plot settings recalculate without marking it. A mutation
    // chosen from the plot's menu splits the run at its generation.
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
        row(
            "weight typed", false, false, [](WindowGame& w) { typeInto(w.PropValue[0], "300"); }, true, true);
        row(
            "weight arrow", false, false,
            [](WindowGame& w) { QTest::mouseClick(w.PropArrows[2]->upButton(), Qt::LeftButton); }, true,
            true);
        row(
            "variable typed", false, false, [](WindowGame& w) { typeInto(w.VarValue[0], "5"); }, true, true);
        row(
            "variable wheel", false, false, [](WindowGame& w) { wheelUp(w.VarValue[0]); }, true, true);
        row(
            "related switched on", false, false, [](WindowGame& w) { w.CheckRelated->click(); }, true, true);
        row(
            "relatedness arrow", true, false,
            [](WindowGame& w) { QTest::mouseClick(w.VarRelatednessArrows->downButton(), Qt::LeftButton); },
            true, true);
        row(
            "baseline typed", false, false, [](WindowGame& w) { typeInto(w.VarBaseline, "1.5"); }, true,
            true);
        row(
            "limit switched on", false, false, [](WindowGame& w) { w.CheckLimitFreq->click(); }, true, true);
        row(
            "minimum frequency arrow", false, true,
            [](WindowGame& w) { QTest::mouseClick(w.FreqLimitArrows->upButton(), Qt::LeftButton); }, true,
            true);
        row(
            "minimum frequency typed", false, true, [](WindowGame& w) { typeInto(w.FreqLimitEdit, "0.05"); },
            true, true);
        row(
            "generations per point", false, false,
            [](WindowGame& w) { w.DispGenerations->setCurrentIndex(4); }, true, false);
        row(
            "curves", false, false, [](WindowGame& w) { w.DispTypeRad[1]->click(); }, false, false);
    }
    void editsRecalculate()
    {
        QFETCH(bool, related);
        QFETCH(bool, limited);
        QFETCH(Edit, edit);
        QFETCH(bool, tablesChange);
        QFETCH(bool, marksChanged);
        ShownGameWindow window;
        QVERIFY(showGameWindow(window.window));
        WindowGame& w = *window;
        setUpGame(w, related, limited);
        QVERIFY(!w.Dirty);
        const Array2D<double> before = w.Frequency1;
        edit(w);
        QCOMPARE(w.Frequency1 != before, tablesChange);
        QCOMPARE(w.Dirty, marksChanged);
        QCOMPARE(w.isWindowModified(), marksChanged);
        QVERIFY(m_ui->messages.isEmpty());
    }

    void chosenMutationSplitsTheRun()
    {
        ShownGameWindow window;
        QVERIFY(showGameWindow(window.window));
        WindowGame& w = *window;
        setUpGame(w, false, false);
        const Array2D<double> before = w.Frequency1;
        // "Remove Strategy 1" at generation 120, chosen from the real menu.
        QAction* chosen = nullptr;
        m_ui->menuAnswer = [&](QMenu& menu) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->data().toString() == QStringLiteral("kill/120/0/0"))
                    chosen = a;
            return chosen;
        };
        const PlotGeometry& geo = w.GamePlot->geometry();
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
        QVERIFY(before(row, 0) > 0);
        for (int r = row; r <= w.PlotPoints; ++r)
            QCOMPARE(w.Frequency1(r, 0), 0.0);
        m_ui->menuAnswer = nullptr;

        // An item without a command changes nothing.
        w.SetDirtyFlag(false);
        const Array2D<double> split = w.Frequency1;
        w.MutationMenu_Action(QString());
        QVERIFY(w.Mutation.Use);
        QCOMPARE(w.Mutation.Gen, 120);
        QCOMPARE(w.GamePlot->mutationGen(), 120);
        QVERIFY(w.Frequency1 == split);
        QVERIFY(!w.Dirty);
        QVERIFY(m_ui->messages.isEmpty());
    }

    // Names from a document in menus and group titles: "&" is shown, never
    // taken for a mnemonic, and two strategies of the same name keep their
    // own commands.
    void ampersandsAndTwins()
    {
        ScriptedUiServices ui;
        ShownGameWindow w;
        w->RoleCount = 2;
        w->StrategyCount = 2;
        w->SetGameType(2, 2, true);
        w->RoleName(0) = QStringLiteral("Cats & Dogs");
        w->StrategyName1(0) = QStringLiteral("Tom & Jerry");
        w->StrategyName1(1) = QStringLiteral("Tom & Jerry");
        w->ShowAllValues();
        w->UpdateAll();
        QVERIFY(w->GroupProp[0]->title().contains(QStringLiteral("Cats && Dogs")));

        // The first of the two "Remove" items of the same text is chosen: a
        // lookup by text would give the second one's command.
        QStringList texts;
        ui.menuAnswer = [&](QMenu& menu) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                texts.append(a->text());
                if (!chosen && a->text().startsWith(QStringLiteral("Remove Tom && Jerry")))
                    chosen = a;
            }
            return chosen;
        };
        emit w->GamePlot->MouseMenuClick(121);
        QCOMPARE(texts.filter(QRegularExpression("^Remove Tom && Jerry")).size(), 2);
        QVERIFY2(!texts.join('|').contains(QRegularExpression("[^&]&[^&]")), qPrintable(texts.join('|')));
        QVERIFY(w->Mutation.Use);
        QCOMPARE(w->Mutation.Role, 0);
        QCOMPARE(w->Mutation.Strategy, 0);
        UiServices::install(m_ui.get());
    }

    // The plot of a real two-role game window: both panels and the line
    // between them in the game's colours while the window is active, muted
    // while another window is in front.
    void twoRolesActiveAndInactive()
    {
        ScriptedUiServices ui;
        ShownGameWindow w;
        w->SetGameType(2, 2, true);
        w->UpdateAll();
        QVERIFY(showActiveGameWindow(w.window));

        const PlotGeometry& g = w->GamePlot->geometry();
        const int mid = (g.PlotTop + g.PlotBottom) / 2;
        const int x = g.PlotLeft; // the first drawn column; the next is a gap
        struct Probe {
            QPoint at;
            QColor color;
        };
        // Every weight equal: each band is half of its panel, strategy 1 on top.
        const QList<Probe> probes{
            {{x, g.PlotTop + (mid - g.PlotTop) / 4}, w->StrategyColor1(1)},
            {{x, mid - (mid - g.PlotTop) / 4}, w->StrategyColor1(0)},
            {{x, mid + (g.PlotBottom - mid) / 4}, w->StrategyColor2(1)},
            {{x, g.PlotBottom - (g.PlotBottom - mid) / 4}, w->StrategyColor2(0)},
            {{g.PlotLeft + 1, mid}, QColor(Qt::black)},
        };
        QVERIFY(w->StrategyColor2(0) != w->StrategyColor1(0));
        auto check = [&](bool active) {
            const QImage image = w->GamePlot->grab().toImage();
            for (const Probe& p : probes)
                QCOMPARE(QColor(image.pixel(p.at)), Globals::MuteColor(p.color, active));
            // The gap columns: white, or the muted background.
            QCOMPARE(QColor(image.pixel(x + 1, probes[0].at.y())), QColor(active ? 0xFFFFFF : 0xEEEEEE));
        };
        check(true);

        QWidget other;
        other.resize(60, 60);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w->isActiveWindow());
        check(false);
        QVERIFY(ui.messages.isEmpty());
        UiServices::install(m_ui.get());
    }

private:
    std::unique_ptr<ScriptedUiServices> m_ui;
};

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
    ShownGameWindow w;
    QWidget* top = w.window;
    applyGameType(*w, 2, strategies);
    resizeContent(*w, width, 600);
    QCOMPARE(contentRect(w->GroupProp[1]), group1);
    QCOMPARE(contentRect(w->GroupProp[0]).width(), 296 + (width - 800) / 2);
    QCOMPARE(w->GroupProp[0]->title(), QStringLiteral("Initial Proportions (Role 1)"));
    QCOMPARE(w->GroupProp[1]->title(), QStringLiteral("Initial Proportions (Role 2)"));
    // An empty role name takes its label into the game, through the plot.
    QCOMPARE(w->RoleName(1), QStringLiteral("Role 2"));
    for (int i = 0; i < 3; ++i) {
        const bool used = i < strategies;
        QCOMPARE(w->PropValue[i]->isVisibleTo(top), used);
        QCOMPARE(w->PropValue[i + 3]->isVisibleTo(top), used);
        QCOMPARE(w->PropLabel[i + 3]->parentWidget(), w->GroupProp[1]);
        QCOMPARE(contentRect(w->PropLabel[i]).left(), 27 + 100 * i);
        if (used) {
            QCOMPARE(contentRect(w->PropLabel[i + 3]).left(), role2LabelLefts[i]);
            QCOMPARE(contentRect(w->PropValue[i + 3]).left(), role2LabelLefts[i] + 11);
            QCOMPARE(contentRect(w->PropArrows[i + 3]).left(), role2LabelLefts[i] + 57);
        }
    }
    QCOMPARE(w->PropLabel[3]->palette().color(QPalette::WindowText), QColor(0xFF6600));
}

void TestWindowPanels::backToOneRoleReparentsSlots()
{
    ShownGameWindow w;
    QWidget* top = w.window;
    applyGameType(*w, 2, 3);
    applyGameType(*w, 1, 6);
    QVERIFY(!w->GroupProp[1]->isVisibleTo(top));
    QCOMPARE(w->GroupProp[0]->title(), QStringLiteral("Initial Proportions"));
    for (int i = 3; i < 6; ++i) {
        QCOMPARE(w->PropLabel[i]->parentWidget(), w->GroupProp[0]);
        QVERIFY(w->PropValue[i]->isVisibleTo(top));
        QCOMPARE(contentRect(w->PropLabel[i]).left(), 27 + 100 * i);
        QCOMPARE(w->PropLabel[i]->text(), QStringLiteral("Strategy %1").arg(i + 1));
    }
}

void TestWindowPanels::proportionEditUpdatesTags()
{
    ShownGameWindow w;
    applyGameType(*w, 1, 3);
    w->Proportions1(0) = 1;
    w->Proportions1(1) = 1;
    w->Proportions1(2) = 2;
    w->UpdateAll();
    QCOMPARE(w->PropValue[0]->toolTip(), QStringLiteral("25.0%"));
    QCOMPARE(w->PropValue[2]->toolTip(), QStringLiteral("50.0%"));
    QVERIFY(!w->Dirty);
    // A user's entry: stored, tags of the whole role, recomputed, changed.
    const double before = w->Frequency1(1, 2);
    emit w->PropValue[2]->ValueChange(6);
    QCOMPARE(w->Proportions1(2), 6.0);
    QCOMPARE(w->PropValue[0]->toolTip(), QStringLiteral("12.5%"));
    QCOMPARE(w->PropValue[2]->toolTip(), QStringLiteral("75.0%"));
    QVERIFY(w->Frequency1(1, 2) > before);
    QVERIFY(w->Dirty);
    // All weights 0: no share to show, and no "nan%".
    w->Proportions1.fill(0);
    w->ProportionHelpTagsUpdate();
    QVERIFY(!w->PropValue[0]->toolTip().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
}

void TestWindowPanels::variableRows()
{
    ShownGameWindow w;
    QWidget* top = w.window;
    w->Variable(0) = QStringLiteral("a");
    w->VariableDef(0) = QStringLiteral("cost & benefit");
    w->Variable(2) = QStringLiteral("B");
    w->VariableVal(2) = 2.5;
    w->UpdateAll();
    QVERIFY(w->VarValue[0]->isVisibleTo(top));
    QVERIFY(!w->VarValue[1]->isVisibleTo(top));
    QVERIFY(w->VarValue[2]->isVisibleTo(top));
    QCOMPARE(contentRect(w->VarLabel[0]).top(), 38);
    QCOMPARE(contentRect(w->VarValue[0]).top(), 60);
    QCOMPARE(contentRect(w->VarLabel[2]).top(), 97);
    QCOMPARE(contentRect(w->VarLetterLabel[2]).top(), 119);
    QCOMPARE(contentRect(w->VarValArrows[2]).top(), 119);
    QCOMPARE(w->VarLetterLabel[0]->text(), QStringLiteral("a ="));
    QCOMPARE(w->VarLabel[0]->text(), QStringLiteral("cost & benefit"));
    QCOMPARE(w->VarLabel[0]->textFormat(), Qt::PlainText);
    QCOMPARE(w->VarValue[2]->value, 2.5);
    // A variable removed from the game leaves no row behind.
    w->Variable(0).clear();
    w->UpdateAll();
    QVERIFY(!w->VarValue[0]->isVisibleTo(top));
    QVERIFY(!w->VarLabel[0]->isVisibleTo(top));
    QCOMPARE(contentRect(w->VarLabel[2]).top(), 38);
    QVERIFY(!w->Dirty);
}

void TestWindowPanels::relatedSwitch()
{
    ShownGameWindow w;
    w->Relatedness = 0.5;
    w->ShowAllValues();
    QVERIFY(!w->VarRelatedness->isEnabled());
    QCOMPARE(w->VarRelatedness->value, 0.5);
    w->CheckRelated->setChecked(true);
    QVERIFY(w->Related);
    QVERIFY(w->VarRelatedness->isEnabled());
    QVERIFY(w->VarRelatednessArrows->isEnabled());
    QVERIFY(w->Dirty);
    w->CheckRelated->setChecked(false);
    QVERIFY(!w->Related);
    QCOMPARE(w->Relatedness, 0.5);
    QVERIFY(!w->VarRelatedness->isEnabled());
    // The limit switch enables its field the same way.
    w->CheckLimitFreq->setChecked(true);
    QVERIFY(w->MinFrequencyUsed);
    QVERIFY(w->FreqLimitEdit->isEnabled() && w->FreqLimitArrows->isEnabled());
}

void TestWindowPanels::refillSelectsGenerations_data()
{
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
    ShownGameWindow w;
    w->DispGenerations->setCurrentIndex(0);
    w->SetDirtyFlag(false);
    w->GenPerPoint = stored;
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
    ShownGameWindow w;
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
    QVERIFY(!w->Dirty);
    QVERIFY(!w->isWindowModified());

    // A click on the button already checked recalculates all the same: a
    // marked row is computed again, from the mouse and from the space bar.
    for (bool mouse : {true, false}) {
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
    ShownGameWindow w;
    QWidget* top = w.window;
    emit w->GamePlot->MouseOverPlot(10, 5, false);
    QVERIFY(w->PlotReport->isVisibleTo(top));
    QVERIFY(w->PlotReport->text().contains(QStringLiteral("10")));
    emit w->GamePlot->MouseOverPlot(-1, -1, false);
    QVERIFY(!w->PlotReport->isVisibleTo(top));
    QVERIFY(!w->Dirty);
}

void TestWindowPanels::mutationMenu()
{
    ShownGameWindow w;
    // Dismissed: nothing changes.
    m_ui->menuAnswer = [](QMenu&) -> QAction* { return nullptr; };
    emit w->GamePlot->MouseMenuClick(121);
    QVERIFY(!w->MutationMenu->isEmpty());
    QVERIFY(!w->Mutation.Use);
    QVERIFY(!w->Dirty);
    // The first item that carries a command is chosen.
    QString chosenText;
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
    QCOMPARE(w->GamePlot->mutationGen(), w->Mutation.Gen);
    QVERIFY(w->Dirty);
    m_ui->menuAnswer = nullptr;
}

KELVANE_TEST_MAIN(TestWindowPanels)
#include "tst_windowpanels.moc"
