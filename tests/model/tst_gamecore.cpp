// The game record: defaults, game types, the full refresh, the recalculation
// entry, the changed mark and the labels.

#include "GameFixture.h"

#include <QFile>
#include <QTemporaryDir>

// Each private slot runs as one test; a slot ending in _data fills a table whose rows are run, one
// by one, through the slot of the same name, which reads them with QFETCH.
class TestGameCore : public QObject {
    Q_OBJECT

private slots:
    void newGame();
    void setGameTypeUnforced();
    void setGameTypeKeepsCells();
    void setGameTypeTouchesNothingElse();
    void twoRoleCaptionsAndRoleNames();
    void setGameTypeError();
    void updateAllOrder();
    void updateAllWhileSuppressed();
    void updateAllRestoresFlagOnError();
    void updateVariableValue();
    void plotUpdateSuppressed();
    void plotUpdateEmptyReason();
    void formulaSelection_data();
    void formulaSelection();
    void plotUpdateResize();
    void calculateMatricesStaleValue();
    void dirtyFlag_data();
    void dirtyFlag();
    void labels_data();
    void labels();
};

// A new window before any edit.
void TestGameCore::newGame()
{
    // Before openDefaultGame the record is already suppressed and its colours are still black, so
    // the defaults checked below come from that call and not from construction.
    RecordingGame game;
    QVERIFY(game.SuppressUpdate);
    QCOMPARE(game.StrategyColor2(3), QColor(Qt::black));
    openDefaultGame(game);

    QCOMPARE(game.RoleCount, 1);
    QCOMPARE(game.StrategyCount, 2);
    QCOMPARE(game.MatrixText1, Array2D<QString>(2, 2));
    QCOMPARE(game.MatrixValue1, Array2D<double>(2, 2));
    // Every proportion starts at 100, so two strategies split 100 : 100, giving the 0.5 shares
    // checked at the end.
    QCOMPARE(game.Proportions1(0), 100.0);
    QCOMPARE(game.Proportions2(5), 100.0);
    QCOMPARE(game.Baseline, 100.0);
    QCOMPARE(game.GenPerPoint, 2);
    QCOMPARE(game.PlotPoints, 250);
    QVERIFY(game.PlotAreas);
    QCOMPARE(game.Variable, Array<QString>(6));
    QCOMPARE(game.VariableVal, (Array<double>{1, 1, 1, 1, 1, 1}));
    QVERIFY(!game.Related);
    QVERIFY(!game.MinFrequencyUsed);
    QCOMPARE(game.MinFrequency, 0.000001);
    QVERIFY(!game.Mutation.Use);
    QCOMPARE(game.Mutation.Gen, -1);
    QCOMPARE(game.Mutation.Role, -1);
    QVERIFY(!game.Dirty);
    QVERIFY(!game.SuppressUpdate);
    // The colours checked below are looked up through these numbers, one table per role.
    QCOMPARE(game.StrategyColorNum1, (Array<int32_t>{0, 1, 2, 3, 5, 6}));
    QCOMPARE(game.StrategyColorNum2, (Array<int32_t>{5, 6, 7, 4, 8, 9}));
    QCOMPARE(game.StrategyColor1(0), QColor(0xFF0000));
    QCOMPARE(game.StrategyColor2(5), QColor(0xAA6633));
    QCOMPARE(game.captions.at(0), QStringLiteral("Initial Proportions"));

    // Computed: 251 rows of an even split that no payoff moves.
    QCOMPARE(game.Frequency1.rows(), 251);
    // With PlotPoints at 250 there are 251 rows: row 0 holds the starting split, and each later
    // row is one plot point.
    QCOMPARE(game.Frequency1.columns(), 2);
    // All payoffs are zero, so nothing moves the split and the last row still reads 100 / 200 =
    // 0.5.
    QCOMPARE(game.Frequency1(250, 0), 0.5);
    QCOMPARE(game.Frequency1(250, 1), 0.5);
}

void TestGameCore::setGameTypeUnforced()
{
    RecordingGame game;
    openDefaultGame(game);
    // Mutation settings and a colour number are changed first, so the test can see which of them
    // an unforced SetGameType resets.
    game.Mutation.Use = true;
    game.Mutation.Gen = 40;
    game.Mutation.Role = 0;
    game.StrategyColorNum1(4) = 12;
    game.calls.clear();

    // Unforced, with the same 1 × 2 shape: the matrix and proportion widgets are not rebuilt, yet
    // mutation is cleared both in the record and in the plot, and the colours are read again.
    game.SetGameType(1, 2, false);
    QCOMPARE(game.count("MatrixInterfaceCreate"), 0);
    QCOMPARE(game.count("ProportionsPlace"), 0);
    QCOMPARE(game.StrategyColor1(4), QColor(0xFFFFFF));
    QVERIFY(!game.Mutation.Use);
    QCOMPARE(game.Mutation.Gen, -1);
    QCOMPARE(game.Mutation.Role, -1);
    QCOMPARE(game.plotMutationGen, -1);
    QCOMPARE(game.plotMutationRole, -1);
    QVERIFY(!game.SuppressUpdate);

    game.calls.clear();
    // Forced, the same shape still rebuilds every part, in this order, each while updates are
    // suppressed.
    game.SetGameType(1, 2, true);
    QCOMPARE(game.calls,
             QStringList({"PlotSetGameType(suppressed)", "MatrixInterfaceCreate(suppressed)",
                          "MatrixInterfaceArrange(suppressed)", "ProportionsPlace(suppressed)",
                          "ProportionLabelsUpdate(suppressed)", "PlotSetMutation(suppressed)"}));
}

void TestGameCore::setGameTypeKeepsCells()
{
    RecordingGame game;
    openDefaultGame(game);
    const QStringList formulas{"1", "2", "3", "4"};
    for (int k = 0; k < 4; ++k)
        game.MatrixText1(k / 2, k % 2) = formulas.at(k);
    // The star evaluates every formula, so the values become 1, 2, 3 and 4 before any type change.
    game.PlotUpdate("*", 0);
    const Array2D<double> values = game.MatrixValue1;

    // A forced rebuild of the same shape leaves the evaluated values unchanged.
    game.SetGameType(1, 2, true);
    QCOMPARE(game.MatrixValue1, values);

    // Growing to 3 strategies keeps the 2 × 2 block in the top left corner; the new row and column
    // start empty.
    game.SetGameType(1, 3, false);
    QCOMPARE(game.plotStrategies, 3);
    QCOMPARE(game.MatrixText1.rows(), 3);
    QCOMPARE(game.MatrixText2.columns(), 3);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(game.MatrixText1(k / 2, k % 2), formulas.at(k));
        QCOMPARE(game.MatrixValue1(k / 2, k % 2), double(k + 1));
    }
    QCOMPARE(game.MatrixText1(2, 2), QString());
    // After evaluation the empty new cell holds 0.
    game.PlotUpdate("*", 0);
    QCOMPARE(game.MatrixValue1(2, 0), 0.0);

    // Shrinking back drops the third row and column and restores the original 2 × 2 values
    // exactly.
    game.SetGameType(1, 2, false);
    QCOMPARE(game.MatrixValue1, values);
}

void TestGameCore::setGameTypeTouchesNothingElse()
{
    RecordingGame game;
    openDefaultGame(game);
    game.StrategyName1(0) = "Hawk";
    game.Variable(0) = "a";
    game.VariableDef(0) = "value";
    game.Proportions1(1) = 30;
    game.Related = true;
    game.Relatedness = 0.25;
    game.Baseline = 7;
    game.MinFrequencyUsed = true;
    game.MinFrequency = 0.01;
    game.RoleName(1) = "Male";

    // The change from 1 role to 2 and from 2 strategies to 3 touches only the shape: names,
    // variables, proportions, relatedness, baseline, minimum frequency and colour numbers keep
    // their values.
    game.SetGameType(2, 3, false);
    QCOMPARE(game.StrategyName1(0), QStringLiteral("Hawk"));
    QCOMPARE(game.Variable(0), QStringLiteral("a"));
    QCOMPARE(game.VariableDef(0), QStringLiteral("value"));
    QCOMPARE(game.Proportions1(1), 30.0);
    QVERIFY(game.Related);
    QCOMPARE(game.Relatedness, 0.25);
    QCOMPARE(game.Baseline, 7.0);
    QVERIFY(game.MinFrequencyUsed);
    QCOMPARE(game.MinFrequency, 0.01);
    QCOMPARE(game.StrategyColorNum1, (Array<int32_t>{0, 1, 2, 3, 5, 6}));
    // SetGameType does not fill in the name of an unnamed role; only UpdateAll writes it, as the
    // next test shows.
    QCOMPARE(game.RoleName(0), QString());
}

// Unnamed roles show "Role 1" and "Role 2"; the refresh writes them into the
// record, so a document saved later holds them.
void TestGameCore::twoRoleCaptionsAndRoleNames()
{
    RecordingGame game;
    openDefaultGame(game);
    game.RoleName(1) = "Female";
    // The captions come from SetGameType itself: an empty role name shows as "Role 1", a named
    // role as its name.
    game.SetGameType(2, 2, false);
    QCOMPARE(game.captions, QStringList({"Initial Proportions (Role 1)", "Initial Proportions (Female)"}));
    QCOMPARE(game.RoleName(0), QString());
    game.UpdateAll();
    QCOMPARE(game.RoleName, (Array<QString>{"Role 1", "Female"}));

    // Going back to one role drops the suffix from the first caption only; the second caption
    // keeps its old text.
    game.SetGameType(1, 2, false);
    QCOMPARE(game.captions.at(0), QStringLiteral("Initial Proportions"));
    QCOMPARE(game.captions.at(1), QStringLiteral("Initial Proportions (Female)"));
}

// A colour number outside the table: reported under the operation's label,
// the remaining steps skipped, the flag restored.
void TestGameCore::setGameTypeError()
{
    // ui collects every reported message; lastReportLine reads the newest one.
    ScriptedUiServices ui;
    RecordingGame game;
    openDefaultGame(game);
    game.Mutation.Use = true;
    // Colour number 13 lies outside the table. The game has one role, yet role 2's colours are
    // still looked up, and that lookup raises the error.
    game.StrategyColorNum2(3) = 13;
    game.SetGameType(1, 2, false);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(lastReportLine(ui), QStringLiteral("SetGameType: Out of bounds"));
    // Mutation is still on, so the step that clears it never ran after the failure.
    QVERIFY(game.Mutation.Use);
    QVERIFY(!game.SuppressUpdate);
}

void TestGameCore::updateAllOrder()
{
    RecordingGame game;
    openDefaultGame(game);
    game.calls.clear();
    // UpdateAll repaints first, then refills every part while suppressed, and repaints again once
    // the flag is lifted.
    game.UpdateAll();
    QCOMPARE(game.calls,
             QStringList({"PlotRepaint", "DisplayVariables(suppressed)", "DisplayRoleNames(suppressed)",
                          "MatrixInterfaceConfigure(suppressed)", "ProportionHelpTagsUpdate(suppressed)",
                          "ProportionLabelsUpdate(suppressed)", "ClearFocus(suppressed)", "PlotRepaint"}));
    QVERIFY(!game.SuppressUpdate);
}

void TestGameCore::updateAllWhileSuppressed()
{
    RecordingGame game;
    // SetDefaults on its own leaves the record suppressed; UpdateAll lifts the flag and still
    // computes all 251 rows.
    game.SetDefaults();
    QVERIFY(game.SuppressUpdate);
    game.calls.clear();
    game.UpdateAll();
    // Only one plain PlotRepaint is logged here, against two after openDefaultGame.
    QCOMPARE(game.count("PlotRepaint"), 1);
    QVERIFY(!game.SuppressUpdate);
    QCOMPARE(game.Frequency1.rows(), 251);
}

// A failing refill must not leave every later edit suppressed.
void TestGameCore::updateAllRestoresFlagOnError()
{
    RecordingGame game;
    openDefaultGame(game);
    // Unlike SetGameType, UpdateAll lets the exception out to the caller, but it lifts suppression
    // first, and the SetDirtyFlag call that follows shows that edits take effect again.
    game.onDisplayVariables = [] { throw OutOfBoundsError(); };
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, game.UpdateAll());
    QVERIFY(!game.SuppressUpdate);
    game.calls.clear();
    game.SetDirtyFlag(true);
    QVERIFY(game.Dirty);
}

void TestGameCore::updateVariableValue()
{
    RecordingGame game;
    openDefaultGame(game);
    game.Variable(0) = "a";
    game.Variable(1) = "b";
    game.MatrixText1(0, 0) = "a";
    game.MatrixText1(0, 1) = "b";
    game.MatrixText1(1, 0) = "ab";
    game.PlotUpdate("*", 0);
    // The value of b is set directly; no formula is evaluated again because of it.
    game.VariableVal(1) = 5; // not yet evaluated
    game.calls.clear();

    // Only cells whose text contains "a" are evaluated again: "a" gives 3, and "ab" gives 15, that
    // is 3 × 5, using the b set directly above. The "b" cell keeps the 1 it got while b was still
    // 1.
    game.UpdateVariableValue(0, 3);
    QCOMPARE(game.VariableVal(0), 3.0);
    QCOMPARE(game.MatrixValue1(0, 0), 3.0);
    QCOMPARE(game.MatrixValue1(0, 1), 1.0); // no "a" in it: kept
    QCOMPARE(game.MatrixValue1(1, 0), 15.0);
    // The changed mark comes first, then the repaint, then the payoff display.
    QCOMPARE(game.calls,
             QStringList(
                 {"SetDirtyFlag", "ShowModifiedMark(true)", "PlotRepaint", "MatrixInterfaceUpdatePayoff"}));
    QVERIFY(game.Dirty);
}

void TestGameCore::plotUpdateSuppressed()
{
    RecordingGame game;
    openDefaultGame(game);
    const Array2D<double> before = game.Frequency1;
    game.MatrixText1(0, 0) = "5";
    game.Proportions1(0) = 300;
    // While suppressed, PlotUpdate does nothing at all: no evaluation, no new frequencies, no
    // calls to the interface.
    game.SuppressUpdate = true;
    game.calls.clear();
    game.PlotUpdate("*", 0);
    QCOMPARE(game.Frequency1, before);
    QCOMPARE(game.MatrixValue1(0, 0), 0.0);
    QVERIFY(game.calls.isEmpty());
}

void TestGameCore::plotUpdateEmptyReason()
{
    RecordingGame game;
    openDefaultGame(game);
    game.MatrixText1(0, 0) = "5";
    game.Proportions1(0) = 300;
    // An empty reason evaluates no formula, so the cell stays 0, but the frequencies are still
    // computed: 300 / (300 + 100) = 0.75 in row 0.
    game.PlotUpdate("", 0);
    QCOMPARE(game.MatrixValue1(0, 0), 0.0);
    QCOMPARE(game.Frequency1(0, 0), 0.75);
}

// Which formulas a reason selects: by plain substring, ignoring case ("a"
// picks "max(" and "A"), "*" every one, "" none; role 2's only in a
// two-role game.
void TestGameCore::formulaSelection_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("formula"); // in one cell of each role
    QTest::addColumn<bool>("selected");
    QTest::newRow("inside max") << 1 << "a"
                                << "max(b,0)" << true;
    QTest::newRow("other letter") << 1 << "a"
                                  << "b" << false;
    QTest::newRow("other case") << 1 << "a"
                                << "A+b" << true;
    QTest::newRow("every formula") << 1 << "*"
                                   << "b" << true;
    QTest::newRow("empty reason") << 1 << ""
                                  << "b" << false;
    QTest::newRow("two roles, every formula") << 2 << "*"
                                              << "b" << true;
    QTest::newRow("two roles, by substring") << 2 << "a"
                                             << "max(b,0)" << true;
    QTest::newRow("two roles, empty reason") << 2 << ""
                                             << "b" << false;
}

void TestGameCore::formulaSelection()
{
    QFETCH(int, roles);
    QFETCH(QString, reason);
    QFETCH(QString, formula);
    QFETCH(bool, selected);
    RecordingGame game;
    openDefaultGame(game);
    game.SetGameType(roles, 2, false);
    game.Variable(0) = "a";
    game.Variable(1) = "b";
    // "A" is a separate variable with value 0; a reason of "a" still selects "A+b", which gives 0
    // + 5 = 5.
    game.Variable(2) = "A";
    game.VariableVal(1) = 5;
    game.VariableVal(2) = 0;
    game.MatrixText1(1, 0) = formula;
    game.MatrixText2(1, 0) = formula;
    // Each selected row expects 5, since "b", "max(b,0)" and "A+b" all give 5 when b is 5.
    game.MatrixValue1(1, 0) = -1; // markers: a cell not evaluated keeps them
    game.MatrixValue2(1, 0) = -1;
    game.CalculateMatrices(reason);
    QCOMPARE(game.MatrixValue1(1, 0), selected ? 5.0 : -1.0);
    // In a one-role game the role 2 cell is never evaluated, whatever the reason.
    QCOMPARE(game.MatrixValue2(1, 0), selected && roles == 2 ? 5.0 : -1.0);
}

// Growing 250 -> 300 points at 2 generations per point resumes at 500:
// earlier rows stay, row 250 is recomputed from itself, the rest is new.
void TestGameCore::plotUpdateResize()
{
    RecordingGame game;
    openDefaultGame(game);
    // Unequal diagonal payoffs, a baseline of 1 and a 300 : 100 start make the frequencies change
    // from row to row, so a resumed run can differ from a full one.
    setPayoffs(game.MatrixValue1, {{1, 0}, {0, 2}});
    game.Baseline = 1;
    game.Proportions1(0) = 300;
    game.PlotUpdate("", 0);
    const Array2D<double> full250 = game.Frequency1;

    game.Frequency1(100, 0) = 42.0; // marker
    game.PlotPoints = 300;
    // The second argument is the generation to resume from: 250 points × 2 generations per point =
    // 500, which is row 250.
    game.PlotUpdate("", 250 * 2);
    QCOMPARE(game.Frequency1.rows(), 301);
    // The marker survives, so rows before the resume point are not recomputed.
    QCOMPARE(game.Frequency1(100, 0), 42.0);
    QCOMPARE(game.Frequency1(250, 0), full250(250, 0));

    RecordingGame reference;
    openDefaultGame(reference);
    setPayoffs(reference.MatrixValue1, {{1, 0}, {0, 2}});
    reference.Baseline = 1;
    reference.Proportions1(0) = 300;
    reference.PlotPoints = 300;
    reference.PlotUpdate("", 0);
    // The new rows 251 to 300 must equal a run of 300 points computed from generation 0.
    for (int row = 251; row <= 300; ++row)
        QCOMPARE(game.Frequency1(row, 1), reference.Frequency1(row, 1));

    // Shrinking keeps the shared rows and computes nothing new.
    game.PlotPoints = 250;
    // Shrinking only cuts the table down to 251 rows.
    game.PlotUpdate("", 250 * 2);
    QCOMPARE(game.Frequency1.rows(), 251);
    QCOMPARE(game.Frequency1(100, 0), 42.0);
}

// A failing formula stores the evaluator's previous success, without a sign.
void TestGameCore::calculateMatricesStaleValue()
{
    ScriptedUiServices ui;
    RecordingGame game;
    openDefaultGame(game);
    game.MatrixText1(0, 0) = "7";
    game.MatrixText1(0, 1) = "x";
    // Cells are evaluated row by row, so cell (0,0) gives 7 just before "x" fails, and the failing
    // cell receives that 7 with no message.
    game.CalculateMatrices("*");
    QCOMPARE(game.MatrixValue1(0, 1), 7.0);
    QVERIFY(ui.messages.isEmpty());

    // Runaway nesting fails the same way: nothing reported, the cells after
    // it evaluated, and the run goes on.
    game.MatrixText1(0, 1) = QString(5000, u'(') + "1" + QString(5000, u')');
    game.MatrixText1(1, 0) = "3";
    game.calls.clear();
    game.PlotUpdate("*", 0);
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(game.MatrixValue1(0, 1), 7.0);
    QCOMPARE(game.MatrixValue1(1, 0), 3.0);
    QCOMPARE(game.calls, QStringList({"PlotRepaint"}));
}

void TestGameCore::dirtyFlag_data()
{
    QTest::addColumn<QString>("file"); // "none", "writable", "read-only", "missing"
    QTest::addColumn<bool>("writeable");
    QTest::newRow("no file") << "none" << true;
    QTest::newRow("writable file") << "writable" << true;
    QTest::newRow("read-only file") << "read-only" << false;
    QTest::newRow("missing file") << "missing" << true;
}

// Edits are marked changed whatever the file: a read-only document still
// asks on closing.
void TestGameCore::dirtyFlag()
{
    QFETCH(QString, file);
    QFETCH(bool, writeable);
    QTemporaryDir dir;
    RecordingGame game;
    openDefaultGame(game);
    if (file != "none") {
        // "missing" sets a path in the empty temporary folder but creates no file there; a missing
        // file still counts as writeable.
        game.GameFile = dir.filePath("game.kvg");
        if (file != "missing") {
            QFile f(game.GameFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            if (file == "read-only")
                QVERIFY(f.setPermissions(QFileDevice::ReadOwner));
        }
    }
    // A user who may write any file makes the read-only case meaningless, so it is skipped rather
    // than failed.
    if (file == "read-only" && QFileInfo(game.GameFile).isWritable())
        QSKIP("running as a user who may write any file");
    QCOMPARE(game.GameFileWriteable(), writeable);

    game.calls.clear();
    game.SetDirtyFlag(true);
    QVERIFY(game.Dirty);
    // The changed mark is set and shown even for a read-only file.
    QCOMPARE(game.calls, QStringList({"SetDirtyFlag", "ShowModifiedMark(true)"}));

    // While suppressed, clearing the changed mark is ignored; once the flag is lifted, the same
    // call clears it.
    game.SuppressUpdate = true;
    game.SetDirtyFlag(false);
    QVERIFY(game.Dirty);
    game.SuppressUpdate = false;
    game.SetDirtyFlag(false);
    QVERIFY(!game.Dirty);
}

void TestGameCore::labels_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("roleName");
    // Both labels are made for index 1; numbered fallbacks count from 1, so index 1 becomes
    // "Strategy 2" or "Role 2".
    QTest::addColumn<QString>("strategyLabel"); // role 2 (index 1), strategy 2 (index 1), with role
    QTest::addColumn<QString>("roleLabel");
    QTest::newRow("symmetric, unnamed") << 1 << ""
                                        << ""
                                        << "Strategy 2"
                                        << "Role 2";
    QTest::newRow("two roles, unnamed") << 2 << ""
                                        << ""
                                        << "Strategy 2 Role 2"
                                        << "Role 2";
    QTest::newRow("two roles, named") << 2 << "Dove"
                                      << "Female"
                                      << "Dove Female"
                                      << "Female";
    QTest::newRow("symmetric, named") << 1 << "Dove"
                                      << "Female"
                                      << "Dove"
                                      << "Female";
    QTest::newRow("no roles yet") << 0 << "Dove"
                                  << "Female"
                                  << "Dove"
                                  << "Role 2";
}

void TestGameCore::labels()
{
    QFETCH(int, roles);
    QFETCH(QString, name);
    QFETCH(QString, roleName);
    QFETCH(QString, strategyLabel);
    QFETCH(QString, roleLabel);
    // A bare GameCore is used, without the fixture or defaults; only the role count and the names
    // set here matter to the labels.
    GameCore game;
    game.RoleCount = roles;
    game.StrategyName2(1) = name;
    game.RoleName(1) = roleName;
    // With the role flag set, the role label is appended only in a two-role game. With 0 roles the
    // role name is ignored and "Role 2" is used.
    QCOMPARE(game.MakeStrategyLabel(1, 1, true), strategyLabel);
    QCOMPARE(game.MakeStrategyLabel(1, 1, false), name.isEmpty() ? QStringLiteral("Strategy 2") : name);
    QCOMPARE(game.MakeRoleLabel(1), roleLabel);
    // Strategy index 6 lies past the end of the name table and raises OutOfBoundsError instead of
    // giving a label.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, game.MakeStrategyLabel(0, 6, false));
}

// Qt Test's main runs every slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestGameCore)
#include "tst_gamecore.moc"
