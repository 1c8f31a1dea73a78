// The mutation: the run split at its generation, the menu's items and
// commands, and the command handler.

#include "GameFixture.h"

namespace {

// Neutral payoffs: every generation repeats its start vector, so the rows
// show exactly what the split did. Cases that need selection set their own.
void prepareNeutral(RecordingGame& game, int roles, int strategies, int plotPoints, int genPerPoint)
{
    openDefaultGame(game);
    game.SetGameType(roles, strategies, false);
    game.PlotPoints = plotPoints;
    game.GenPerPoint = genPerPoint;
    game.Baseline = 1;
}

void setMutation(GameCore& game, int gen, int strategy, int role, double newFreq)
{
    game.Mutation.Use = true;
    game.Mutation.Gen = gen;
    game.Mutation.Strategy = strategy;
    game.Mutation.Role = role;
    game.Mutation.NewFreq = newFreq;
}

QStringList texts(const QList<MutationMenuItem>& items)
{
    QStringList list;
    for (const MutationMenuItem& item : items)
        list << (item.separator ? QStringLiteral("-") : item.text + QStringLiteral(" = ") + item.command);
    return list;
}

} // namespace

class TestMutation : public QObject {
    Q_OBJECT

private slots:
    void splitOnePopulation_data();
    void splitOnePopulation();
    void splitTwoRoles_data();
    void splitTwoRoles();
    void splitPlaces_data();
    void splitPlaces();
    void removeLastStrategy();
    void strategyOutsideTable();
    void menu_data();
    void menu();
    void menuTwoRoles();
    void menuRowOutsideTable();
    void handle();
    void handleFailure();
};

void TestMutation::splitOnePopulation_data()
{
    QTest::addColumn<QList<double>>("payoffs"); // row after row; empty: neutral
    QTest::addColumn<double>("minFrequency");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<double>("newFreq");
    QTest::addColumn<QList<double>>("row");
    QTest::addColumn<double>("last"); // strategy 3 at the last row
    const QList<double> neutral;
    QTest::newRow("introduce") << neutral << 0.000001 << false << 0.001
                               << QList<double>{50.0 / 101, 50.0 / 101, 1.0 / 101} << 1.0 / 101;
    QTest::newRow("only the sign counts") << neutral << 0.000001 << false << 0.5
                                          << QList<double>{50.0 / 101, 50.0 / 101, 1.0 / 101} << 1.0 / 101;
    QTest::newRow("twice the minimum")
        << neutral << 0.1 << false << 0.001 << QList<double>{5.0 / 12, 5.0 / 12, 1.0 / 6} << 1.0 / 6;
    // The same vector, granulated by the second part before it is stored;
    // the next generation's cut removes the newcomer again (0.1 / 1.1 is
    // below 0.1).
    QTest::newRow("twice the minimum, limit on")
        << neutral << 0.1 << true << 0.001 << QList<double>{0.5, 0.5, 0.1} << 0.0;
    QTest::newRow("remove") << neutral << 0.000001 << false << 0.0 << QList<double>{1.0, 0.0, 0.0} << 0.0;
    // Strategy 1 has fitness 2, the others 1: generation 10 holds
    // (1024, 1, 0) / 1025, and the newcomer 0.01 joins that row, not the
    // initial (0.5, 0.5, 0). Ten more generations double strategy 1's share
    // ten times: 10.25 / (1024 x 1024 + 1 + 10.25).
    QTest::newRow("introduce after selection")
        << QList<double>{1, 1, 1, 0, 0, 0, 0, 0, 0} << 0.000001 << false << 0.001
        << QList<double>{1024 / 1035.25, 1 / 1035.25, 10.25 / 1035.25} << 10.25 / 1048587.25;
}

// Stored row (0.5, 0.5, 0) at generation 10 under neutral payoffs; strategy 3
// introduced, or strategy 2 removed.
void TestMutation::splitOnePopulation()
{
    QFETCH(QList<double>, payoffs);
    QFETCH(double, minFrequency);
    QFETCH(bool, limit);
    QFETCH(double, newFreq);
    QFETCH(QList<double>, row);
    QFETCH(double, last);
    RecordingGame game;
    prepareNeutral(game, 1, 3, 20, 1);
    if (!payoffs.isEmpty())
        setPayoffs(game.MatrixValue1, payoffs);
    game.Proportions1(2) = 0;
    game.MinFrequency = minFrequency;
    game.MinFrequencyUsed = limit;
    setMutation(game, 10, newFreq > 0 ? 2 : 1, 0, newFreq);
    game.PlotUpdate("", 0);
    QCOMPARE(game.Frequency1(9, 2), 0.0);
    for (int s = 0; s < 3; ++s)
        COMPARE_NEAR(game.Frequency1(10, s), row.at(s));
    COMPARE_NEAR(game.Frequency1(20, 2), last);
}

void TestMutation::splitTwoRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QList<double>>("payoffs1"); // role 1's, row after row; empty: neutral
    QTest::addColumn<QList<double>>("weights1");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QList<double>>("before"); // role 1 at generation 3
    QTest::addColumn<QList<double>>("rows");   // role 1, then role 2, at the mutation
    const double in = 1.0 / 1.01, mutant = 0.01 / 1.01;
    const QList<double> neutral, even{50, 50, 0}, half{0.5, 0.5, 0.0};
    QTest::newRow("role 1") << 0 << neutral << even << false << half
                            << QList<double>{0.5 * in, 0.5 * in, mutant, 1.0, 0.0, 0.0};
    QTest::newRow("role 2") << 1 << neutral << even << false << half
                            << QList<double>{0.5, 0.5, 0.0, in, 0.0, mutant};
    QTest::newRow("role -1 acts on role 2")
        << -1 << neutral << even << false << half << QList<double>{0.5, 0.5, 0.0, in, 0.0, mutant};
    // The limit granulates role 1's (0.45, 0.55, 0) to (0.5, 0.6, 0) in every
    // generation; renormalising the unmutated role too gives (5/11, 6/11, 0).
    QTest::newRow("role 2, the other role renormalised")
        << 1 << neutral << QList<double>{45, 55, 0} << true << QList<double>{0.5, 0.6, 0.0}
        << QList<double>{5.0 / 11, 6.0 / 11, 0.0, in, 0.0, mutant};
    // Role 1's first strategy has fitness 2 against role 2, the others 1:
    // generation 3 holds (8, 1, 0) / 9 and generation 4 (16, 1, 0) / 17,
    // the row the newcomer joins, not the initial (0.5, 0.5, 0).
    QTest::newRow("role 1 after selection")
        << 0 << QList<double>{1, 1, 1, 0, 0, 0, 0, 0, 0} << even << false
        << QList<double>{8.0 / 9, 1.0 / 9, 0.0}
        << QList<double>{16.0 / 17 * in, 1.0 / 17 * in, mutant, 1.0, 0.0, 0.0};
}

// Role 2 at (1, 0, 0); strategy 3 introduced at generation 4 with 0.01
// whatever the minimum, and both vectors renormalised.
void TestMutation::splitTwoRoles()
{
    QFETCH(int, role);
    QFETCH(QList<double>, payoffs1);
    QFETCH(QList<double>, weights1);
    QFETCH(bool, limit);
    QFETCH(QList<double>, before);
    QFETCH(QList<double>, rows);
    RecordingGame game;
    prepareNeutral(game, 2, 3, 10, 1);
    if (!payoffs1.isEmpty())
        setPayoffs(game.MatrixValue1, payoffs1);
    game.MinFrequency = 0.1;
    game.MinFrequencyUsed = limit;
    for (int s = 0; s < 3; ++s)
        game.Proportions1(s) = weights1.at(s);
    game.Proportions2(1) = 0;
    game.Proportions2(2) = 0;
    setMutation(game, 4, 2, role, 0.001);
    game.PlotUpdate("", 0);
    for (int s = 0; s < 3; ++s) {
        COMPARE_NEAR(game.Frequency1(3, s), before.at(s));
        COMPARE_NEAR(game.Frequency1(4, s), rows.at(s));
        COMPARE_NEAR(game.Frequency2(4, s), rows.at(3 + s));
    }
}

void TestMutation::splitPlaces_data()
{
    QTest::addColumn<int>("gen");
    QTest::addColumn<int>("startGen");
    QTest::addColumn<int>("genPerPoint");
    QTest::addColumn<int>("firstMutatedRow"); // -1: not split
    QTest::newRow("at generation 0") << 0 << 0 << 1 << 0;
    QTest::newRow("at the end") << 20 << 0 << 1 << 20;
    QTest::newRow("after the end") << 21 << 0 << 1 << -1;
    QTest::newRow("before a resumed start") << 4 << 10 << 1 << -1;
    QTest::newRow("between stored rows") << 10 << 0 << 4 << 2;
}

// Where the split lands. Between stored rows, row(Gen) by truncation holds
// the first part's last stored generation; it is mutated, stored back there,
// and the count goes on from Gen.
void TestMutation::splitPlaces()
{
    QFETCH(int, gen);
    QFETCH(int, startGen);
    QFETCH(int, genPerPoint);
    QFETCH(int, firstMutatedRow);
    RecordingGame game;
    prepareNeutral(game, 1, 2, 20 / genPerPoint, genPerPoint);
    game.Proportions1(1) = 0;
    game.PlotUpdate("", 0);
    setMutation(game, gen, 1, 0, 0.001);
    game.PlotUpdate("", startGen);
    for (int row = 0; row < game.Frequency1.rows(); ++row) {
        const bool mutated = firstMutatedRow >= 0 && row >= firstMutatedRow;
        COMPARE_NEAR(game.Frequency1(row, 1), mutated ? 0.01 / 1.01 : 0.0);
    }
}

// Removing the only strategy left: the renormalised row is not a number and
// the population crashes after it.
void TestMutation::removeLastStrategy()
{
    RecordingGame game;
    prepareNeutral(game, 1, 2, 10, 1);
    game.Proportions1(1) = 0;
    setMutation(game, 5, 0, 0, 0.0);
    game.PlotUpdate("", 0);
    QCOMPARE(game.Frequency1(4, 0), 1.0);
    QVERIFY(std::isnan(game.Frequency1(5, 0)));
    QCOMPARE(game.Frequency1(6, 0), 0.0);
    QCOMPARE(game.Frequency1(10, 1), 0.0);
}

// A strategy index from a document outside the table: reported, and the rows
// after the mutation keep their earlier values.
void TestMutation::strategyOutsideTable()
{
    ScriptedUiServices ui;
    RecordingGame game;
    prepareNeutral(game, 1, 2, 10, 1);
    game.PlotUpdate("", 0);
    game.Frequency1(8, 0) = 42;
    setMutation(game, 5, 7, 0, 0.001);
    game.PlotUpdate("", 0);
    QCOMPARE(lastReportLine(ui), QStringLiteral("CalculateSymmetric: Out of bounds"));
    QCOMPARE(game.Frequency1(8, 0), 42.0);

    RecordingGame two;
    prepareNeutral(two, 2, 2, 10, 1);
    setMutation(two, 5, 2, 1, 0.001);
    two.PlotUpdate("", 0);
    QCOMPARE(lastReportLine(ui), QStringLiteral("CalculateAsymmetric: Out of bounds"));
}

void TestMutation::menu_data()
{
    QTest::addColumn<int>("gen");
    QTest::addColumn<int>("genPerPoint");
    QTest::addColumn<int>("mutationGen");   // -1: none set
    QTest::addColumn<QList<double>>("row"); // Hawk, Dove at the tested row
    QTest::addColumn<int>("testedRow");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Hawk and Dove at 121")
        << 121 << 1 << -1 << QList<double>{0.9995, 0.0005} << 120
        << QStringList{"Introduce Dove = add/120/1/0", "Remove Hawk = kill/120/0/0",
                       "Remove Dove = kill/120/1/0"};
    QTest::newRow("click at 1 gives 2")
        << 1 << 1 << -1 << QList<double>{0.5, 0.5} << 2
        << QStringList{"Remove Hawk = kill/2/0/0", "Remove Dove = kill/2/1/0"};
    QTest::newRow("click at 0 gives 2")
        << 0 << 1 << -1 << QList<double>{1.0, 0.0} << 2
        << QStringList{"Introduce Dove = add/2/1/0", "Remove Hawk = kill/2/0/0"};
    QTest::newRow("thresholds are strict")
        << 40 << 1 << -1 << QList<double>{0.001, 0.0001} << 40
        << QStringList{"Introduce Dove = add/40/1/0", "Remove Hawk = kill/40/0/0"};
    QTest::newRow("after a crash") << 40 << 1 << -1 << QList<double>{0.0, 0.0} << 40
                                   << QStringList{"Introduce Hawk = add/40/0/0",
                                                  "Introduce Dove = add/40/1/0"};
    QTest::newRow("not a number offers nothing") << 40 << 1 << -1 << QList<double>{std::nan(""), 1.0} << 40
                                                 << QStringList{"Remove Dove = kill/40/1/0"};
    QTest::newRow("at or after the mutation")
        << 200 << 1 << 200 << QList<double>{0.5, 0.5} << 200 << QStringList{"Reset = reset/0/0/0"};
    QTest::newRow("before the mutation")
        << 150 << 1 << 200 << QList<double>{0.5, 0.5} << 150
        << QStringList{"Reset = reset/0/0/0", "-", "Remove Hawk = kill/150/0/0",
                       "Remove Dove = kill/150/1/0"};
    QTest::newRow("row by truncation")
        << 122 << 4 << -1 << QList<double>{1.0, 0.0} << 30
        << QStringList{"Introduce Dove = add/122/1/0", "Remove Hawk = kill/122/0/0"};
}

void TestMutation::menu()
{
    QFETCH(int, gen);
    QFETCH(int, genPerPoint);
    QFETCH(int, mutationGen);
    QFETCH(QList<double>, row);
    QFETCH(int, testedRow);
    QFETCH(QStringList, items);
    RecordingGame game;
    openDefaultGame(game);
    game.GenPerPoint = genPerPoint;
    game.StrategyName1(0) = "Hawk";
    game.StrategyName1(1) = "Dove";
    game.Frequency1(testedRow, 0) = row.at(0);
    game.Frequency1(testedRow, 1) = row.at(1);
    if (mutationGen >= 0)
        setMutation(game, mutationGen, 0, 0, 0.001);
    game.MutationMenuInfo.insert("stale", "reset/0/0/0");

    const QList<MutationMenuItem> built = game.MutationMenuBuild(gen);
    QCOMPARE(texts(built), items);
    QCOMPARE(game.MutationMenuInfo.size(), items.size() - items.count("-"));
    for (const MutationMenuItem& item : built)
        if (!item.separator)
            QCOMPARE(game.MutationMenuInfo.value(item.text), item.command);
}

void TestMutation::menuTwoRoles()
{
    RecordingGame game;
    prepareNeutral(game, 2, 2, 250, 2);
    game.Proportions2(1) = 0;
    game.PlotUpdate("", 0);
    QCOMPARE(
        texts(game.MutationMenuBuild(20)),
        QStringList({"Introduce Strategy 2 Role 2 = add/20/1/1", "Remove Strategy 1 Role 1 = kill/20/0/0",
                     "Remove Strategy 2 Role 1 = kill/20/1/0", "Remove Strategy 1 Role 2 = kill/20/0/1"}));
}

// A click past the stored rows: reported, and the items built before stay.
void TestMutation::menuRowOutsideTable()
{
    ScriptedUiServices ui;
    RecordingGame game;
    openDefaultGame(game);
    setMutation(game, 1000, 0, 0, 0.001);
    const QList<MutationMenuItem> built = game.MutationMenuBuild(600);
    QCOMPARE(lastReportLine(ui), QStringLiteral("MutationMenuBuild: Out of bounds"));
    QCOMPARE(texts(built), QStringList({"Reset = reset/0/0/0", "-"}));
}

void TestMutation::handle()
{
    RecordingGame game;
    openDefaultGame(game);
    game.StrategyName1(0) = "hawk";
    game.calls.clear();
    game.MutationHandle("add/120/0/0");
    QVERIFY(game.Mutation.Use);
    QCOMPARE(game.Mutation.Gen, 120);
    QCOMPARE(game.Mutation.Strategy, 0);
    QCOMPARE(game.Mutation.Role, 0);
    QCOMPARE(game.Mutation.NewFreq, 0.001);
    QCOMPARE(game.Mutation.Info, QStringLiteral("Hawk introduced at generation 120"));
    QCOMPARE(game.calls,
             QStringList({"PlotSetMutation", "PlotRepaint", "SetDirtyFlag", "ShowModifiedMark(true)"}));
    QCOMPARE(game.plotMutationGen, 120);
    QCOMPARE(game.Frequency1(60, 0), 0.01 / 0.51); // was 0.5, set to 0.01 and renormalised
    QVERIFY(game.Dirty);

    game.MutationHandle("KILL/48/1/0");
    QCOMPARE(game.Mutation.Info, QStringLiteral("Strategy 2 removed at generation 48"));
    QCOMPARE(game.Mutation.NewFreq, 0.0);

    game.MutationHandle("reset/0/0/0");
    QVERIFY(!game.Mutation.Use);
    QCOMPARE(game.Mutation.Gen, -1);
    QCOMPARE(game.plotMutationGen, -1);
    QCOMPARE(game.Mutation.Info, QStringLiteral("Strategy 2 removed at generation 48"));
    QCOMPARE(game.Frequency1(250, 0), 0.5);

    // Anything else clears the mutation like "reset".
    game.MutationHandle("add/30/1/0");
    game.MutationHandle("nonsense");
    QVERIFY(!game.Mutation.Use);
    QCOMPARE(game.Mutation.Gen, -1);
    QCOMPARE(game.Mutation.Strategy, 0);
}

// A failure after parsing keeps the parsed fields; nothing is recalculated or
// marked changed.
void TestMutation::handleFailure()
{
    ScriptedUiServices ui;
    RecordingGame game;
    openDefaultGame(game);
    game.calls.clear();
    game.MutationHandle("add/40/9/0");
    QCOMPARE(lastReportLine(ui), QStringLiteral("MutationHandle: Out of bounds"));
    QCOMPARE(game.Mutation.Gen, 40);
    QCOMPARE(game.Mutation.Strategy, 9);
    QVERIFY(!game.Mutation.Use);
    QVERIFY(game.calls.isEmpty());
    QVERIFY(!game.Dirty);
}

QTEST_GUILESS_MAIN(TestMutation)
#include "tst_mutation.moc"
