// The replicator dynamics against small cases computed by hand.

#include "GameFixture.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// A default game with hand-set payoffs and short tables.
void prepare(GameCore& game, int roles, int strategies, int plotPoints, int genPerPoint)
{
    game.SetDefaults();
    game.SuppressUpdate = false;
    game.SetGameType(roles, strategies, false);
    game.PlotPoints = plotPoints;
    game.GenPerPoint = genPerPoint;
}

void setWeights(Array<double>& weights, std::initializer_list<double> values)
{
    int i = 0;
    for (double v : values)
        weights(i++) = v;
}

using Vector = QList<double>;

// The dynamics as written, in plain doubles, one generation at a time: what
// every stored row must equal bit for bit, subnormal values included.
// a(i, j) is a[i * n + j]; a limit of 0 is none.
Vector plainGeneration(const Vector& a, int n, double baseline, double r, double limit, Vector p)
{
    Vector w(n);
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s = s + p[j] * a[i * n + j];
        w[i] = (baseline + r * a[i * n + i]) + (1 - r) * s;
    }
    double W = 0.0;
    for (int i = 0; i < n; ++i)
        W = W + p[i] * w[i];
    for (int i = 0; i < n; ++i) {
        p[i] = W > 0 ? (p[i] * w[i]) / W : 0.0;
        if (limit > 0 && p[i] < limit)
            p[i] = 0.0;
    }
    return p;
}

// One role's new vector: own weighted by its fitness against other.
Vector plainRole(const Vector& fitness, int n, const Vector& own, const Vector& other)
{
    Vector t(n);
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s = s + other[j] * fitness[i * n + j];
        t[i] = own[i] * s;
    }
    double S = 0.0;
    for (int i = 0; i < n; ++i)
        S = S + t[i];
    for (int i = 0; i < n; ++i)
        t[i] = S > 0 ? t[i] / S : 0.0;
    return t;
}

void plainGranulation(Vector& v, double unit)
{
    for (int i = int(v.size()) - 1; i >= 0; --i)
        v[i] = v[i] < 1.0 / double(v.size()) ? std::floor(v[i] / unit) * unit : std::ceil(v[i] / unit) * unit;
}

Vector normalized(const Vector& v)
{
    double sum = 0;
    for (double x : v)
        sum = sum + x;
    Vector out;
    for (double x : v)
        out << x / sum;
    return out;
}

bool anySubnormal(const QList<Vector>& rows)
{
    for (const Vector& row : rows)
        for (double x : row)
            if (std::fpclassify(x) == FP_SUBNORMAL)
                return true;
    return false;
}

// A value with all its digits and its bits: QCOMPARE takes any two doubles
// this small for equal.
QString exactly(double x)
{
    return QStringLiteral("%1 (%2)")
        .arg(x, 0, 'g', 17)
        .arg(std::bit_cast<quint64>(x), 16, 16, QLatin1Char('0'));
}

// Every stored row, one per generation, against the rows expected.
void compareRows(const Array2D<double>& table, const QList<Vector>& rows, const char* what)
{
    QCOMPARE(table.rows(), int(rows.size()));
    for (int row = 0; row < table.rows(); ++row)
        for (int s = 0; s < table.columns(); ++s)
            if (exactly(table(row, s)) != exactly(rows[row][s]))
                QFAIL(qPrintable(QStringLiteral("%1 row %2 strategy %3 is %4, the plain recurrence gives %5")
                                     .arg(QLatin1String(what))
                                     .arg(row)
                                     .arg(s)
                                     .arg(exactly(table(row, s)), exactly(rows[row][s]))));
}

// A game for the plain recurrence: payoffs row after row, a limit of 0 for
// none, and a mutation that introduces a strategy of a role at a
// generation, -1 for none. From a generation after 0, the normalised
// weights are the stored row that a resumed run starts from, and the rows
// before it are 0.
struct PlainGame {
    int roles = 1;
    Vector a1, a2;
    double baseline = 0;
    double r = 0;
    double limit = 0;
    Vector weights1, weights2;
    int generations = 0;
    int genPerPoint = 1;
    int fromGen = 0;
    int mutationGen = -1, mutationRole = 0, mutationStrategy = 0;
};

// Every stored row of both roles, as the dynamics are written.
QPair<QList<Vector>, QList<Vector>> plainRun(const PlainGame& game)
{
    const int n = int(game.weights1.size()), end = game.generations;
    Vector w1(n * n), w2(n * n);
    for (int i = 0; i < n && game.roles == 2; ++i)
        for (int j = 0; j < n; ++j) {
            w1[i * n + j] = (game.baseline + game.a1[i * n + j]) + game.r * game.a2[j * n + i];
            w2[i * n + j] = (game.baseline + game.a2[i * n + j]) + game.r * game.a1[j * n + i];
        }
    const int points = end / game.genPerPoint;
    QList<Vector> rows1(points + 1, Vector(n, 0.0)), rows2(points + 1, Vector(n, 0.0));
    const bool granulated = game.limit > 0;
    // One part of the run: the start row, granulated in one population (and
    // the working copy once more), then the generations.
    const auto part = [&](Vector p1, Vector p2, int from, int to) {
        if (game.roles == 1 && granulated)
            plainGranulation(p1, game.limit);
        rows1[from / game.genPerPoint] = p1;
        rows2[from / game.genPerPoint] = p2;
        if (game.roles == 1 && granulated)
            plainGranulation(p1, game.limit);
        for (int g = from + 1; g <= to; ++g) {
            if (game.roles == 1) {
                p1 = plainGeneration(game.a1, n, game.baseline, game.r, game.limit, p1);
            } else {
                const Vector q = p1;
                p1 = plainRole(w1, n, q, p2);
                p2 = plainRole(w2, n, p2, q);
                if (granulated)
                    plainGranulation(p2, game.limit);
            }
            if (granulated)
                plainGranulation(p1, game.limit);
            if (g % game.genPerPoint == 0) {
                rows1[g / game.genPerPoint] = p1;
                rows2[g / game.genPerPoint] = p2;
            }
        }
    };
    const bool split = game.mutationGen >= game.fromGen && game.mutationGen <= end;
    part(normalized(game.weights1), normalized(game.weights2), game.fromGen, split ? game.mutationGen : end);
    if (split) {
        Vector p1 = rows1[game.mutationGen / game.genPerPoint],
               p2 = rows2[game.mutationGen / game.genPerPoint];
        if (game.roles == 1)
            p1[game.mutationStrategy] = std::max(0.01, 2 * game.limit);
        else
            (game.mutationRole == 0 ? p1 : p2)[game.mutationStrategy] = 0.01;
        part(normalized(p1), normalized(p2), game.mutationGen, end);
    }
    return {rows1, rows2};
}

// The model's tables of the same game.
void modelRun(GameCore& game, const PlainGame& plain)
{
    const int n = int(plain.weights1.size());
    prepare(game, plain.roles, n, plain.generations / plain.genPerPoint, plain.genPerPoint);
    setPayoffs(game.MatrixValue1, plain.a1);
    setPayoffs(game.MatrixValue2, plain.a2.isEmpty() ? Vector(n * n, 0.0) : plain.a2);
    game.Baseline = plain.baseline;
    game.Related = plain.r != 0;
    game.Relatedness = plain.r;
    game.MinFrequencyUsed = plain.limit > 0;
    game.MinFrequency = plain.limit;
    for (int i = 0; i < n; ++i) {
        game.Proportions1(i) = plain.weights1[i];
        game.Proportions2(i) = plain.weights2.isEmpty() ? 1.0 : plain.weights2[i];
    }
    if (plain.mutationGen >= 0) {
        game.Mutation.Use = true;
        game.Mutation.Gen = plain.mutationGen;
        game.Mutation.Role = plain.mutationRole;
        game.Mutation.Strategy = plain.mutationStrategy;
        game.Mutation.NewFreq = 0.001;
    }
    if (plain.fromGen > 0) {
        const int row = plain.fromGen / plain.genPerPoint;
        game.Frequency1.resize(game.PlotPoints + 1, n);
        game.Frequency2.resize(game.PlotPoints + 1, n);
        const Vector start1 = normalized(plain.weights1);
        const Vector start2 = plain.weights2.isEmpty() ? Vector(n, 0.0) : normalized(plain.weights2);
        for (int i = 0; i < n; ++i) {
            game.Frequency1(row, i) = start1[i];
            game.Frequency2(row, i) = start2[i];
        }
    }
    if (plain.roles == 1)
        game.CalculateSymmetric(plain.fromGen);
    else
        game.CalculateAsymmetric(plain.fromGen);
}

// Small whole payoffs from -3 to 3, the same on every machine.
Vector payoffsFromSeed(uint32_t seed, int count)
{
    Vector payoffs;
    for (int k = 0; k < count; ++k) {
        seed = seed * 1664525u + 1013904223u;
        payoffs << double(int(seed >> 16) % 7 - 3);
    }
    return payoffs;
}

} // namespace

class TestDynamics : public QObject {
    Q_OBJECT

private slots:
    void symmetricStep_data();
    void symmetricStep();
    void asymmetricStep_data();
    void asymmetricStep();
    void granulation_data();
    void granulation();
    void minimumFrequencyOnePopulation_data();
    void minimumFrequencyOnePopulation();
    void minimumFrequencyTwoRoles_data();
    void minimumFrequencyTwoRoles();
    void crash_data();
    void crash();
    void allZeroWeights();
    void extinctStaysExtinct();
    void rowsEveryGenPerPoint();
    void failureKeepsStoredRows();
    void rockPaperScissors();
    void plainRecurrence_data();
    void plainRecurrence();
    void shortcutsHold_data();
    void shortcutsHold();
};

void TestDynamics::symmetricStep_data()
{
    QTest::addColumn<bool>("related");
    QTest::addColumn<double>("relatedness");
    QTest::addColumn<double>("p0");
    QTest::addColumn<double>("p1");
    QTest::newRow("no relatedness") << false << 0.0 << 3.0 / 7 << 4.0 / 7;
    QTest::newRow("relatedness one half") << true << 0.5 << 7.0 / 17 << 10.0 / 17;
    QTest::newRow("relatedness switched off") << false << 0.7 << 3.0 / 7 << 4.0 / 7;
}

// A = ((1, 0), (0, 2)), B = 1, p = (0.5, 0.5).
void TestDynamics::symmetricStep()
{
    QFETCH(bool, related);
    QFETCH(double, relatedness);
    QFETCH(double, p0);
    QFETCH(double, p1);
    GameCore game;
    prepare(game, 1, 2, 1, 1);
    setPayoffs(game.MatrixValue1, {{1, 0}, {0, 2}});
    game.Baseline = 1;
    game.Related = related;
    game.Relatedness = relatedness;
    game.CalculateSymmetric(0);
    QCOMPARE(game.Frequency1(0, 0), 0.5);
    COMPARE_NEAR(game.Frequency1(1, 0), p0);
    COMPARE_NEAR(game.Frequency1(1, 1), p1);
}

void TestDynamics::asymmetricStep_data()
{
    QTest::addColumn<QList<double>>("a1"); // row after row
    QTest::addColumn<QList<double>>("a2");
    QTest::addColumn<double>("r");
    QTest::addColumn<QList<double>>("expected"); // p1 then p2 after one generation
    const QList<double> identity{1, 0, 0, 1}, swap{0, 1, 1, 0};
    QTest::newRow("no relatedness") << identity << swap << 0.0
                                    << QList<double>{9.0 / 13, 4.0 / 13, 7.0 / 9, 2.0 / 9};
    QTest::newRow("relatedness one half")
        << identity << swap << 0.5 << QList<double>{57.0 / 89, 32.0 / 89, 34.0 / 43, 9.0 / 43};
    // Matrices that are not symmetric show which partner payoff relatedness
    // adds: the partner's in the same encounter, A2(j, i) and A(j, i).
    // W1 = ((3, 3.5), (1, 4.5)), W2 = ((3.5, 1), (3, 3.5)); S1 = 2.54, S2 = 2.64.
    // (A transposed partner payoff would give (15/22, 7/22) and (58/71, 13/71).)
    QTest::newRow("relatedness, matrices not symmetric")
        << QList<double>{1, 2, 0, 3} << QList<double>{2, 0, 1, 1} << 0.5
        << QList<double>{93.0 / 127, 34.0 / 127, 25.0 / 33, 8.0 / 33};
}

// B = 1, p1 = (0.6, 0.4), p2 = (0.8, 0.2); role 2 sees role 1's old vector.
void TestDynamics::asymmetricStep()
{
    QFETCH(QList<double>, a1);
    QFETCH(QList<double>, a2);
    QFETCH(double, r);
    QFETCH(QList<double>, expected);
    GameCore game;
    prepare(game, 2, 2, 1, 1);
    setPayoffs(game.MatrixValue1, a1);
    setPayoffs(game.MatrixValue2, a2);
    game.Baseline = 1;
    game.Related = r > 0;
    game.Relatedness = r;
    setWeights(game.Proportions1, {60, 40});
    setWeights(game.Proportions2, {80, 20});
    game.CalculateAsymmetric(0);
    COMPARE_NEAR(game.Frequency1(0, 0), 0.6);
    COMPARE_NEAR(game.Frequency2(0, 0), 0.8);
    COMPARE_NEAR(game.Frequency1(1, 0), expected.at(0));
    COMPARE_NEAR(game.Frequency1(1, 1), expected.at(1));
    COMPARE_NEAR(game.Frequency2(1, 0), expected.at(2));
    COMPARE_NEAR(game.Frequency2(1, 1), expected.at(3));
}

void TestDynamics::granulation_data()
{
    QTest::addColumn<QList<double>>("input");
    QTest::addColumn<QList<double>>("output");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("down and up") << QList<double>{0.25, 0.75} << QList<double>{0.2, 0.8};
    QTest::newRow("below one unit") << QList<double>{0.05, 0.95} << QList<double>{0.0, 1.0};
    // The threshold is 1/3; 0.3 / 0.1 is just below 3.
    QTest::newRow("threshold and quotient") << QList<double>{0.2, 0.3, 0.5} << QList<double>{0.2, 0.2, 0.5};
    // Exactly at the threshold 1/4 counts as above it: 2.5 units go up.
    QTest::newRow("at the threshold")
        << QList<double>{0.25, 0.25, 0.25, 0.25} << QList<double>{0.3, 0.3, 0.3, 0.3};
    QTest::newRow("not a number stays") << QList<double>{nan, 0.5} << QList<double>{nan, 0.5};
}

void TestDynamics::granulation()
{
    QFETCH(QList<double>, input);
    QFETCH(QList<double>, output);
    Array<double> v(int(input.size()));
    for (int i = 0; i < v.size(); ++i)
        v(i) = input.at(i);
    GameCore::CalculateGranulation(v, 0.1);
    for (int i = 0; i < v.size(); ++i) {
        if (std::isnan(output.at(i)))
            QVERIFY(std::isnan(v(i)));
        else
            COMPARE_NEAR(v(i), output.at(i));
    }
}

void TestDynamics::minimumFrequencyOnePopulation_data()
{
    QTest::addColumn<QList<double>>("payoffs"); // row after row
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<double>("minFrequency");
    QTest::addColumn<QList<double>>("row0");
    QTest::addColumn<QList<double>>("row1");
    const QList<double> neutral(9, 0.0);
    // (0.25, 0.65, 0.1): 0.25 and 0.1 lie below 1/3 and go down, 0.65 up.
    // Neutral payoffs, yet W = 1.0000000000000002: the last strategy falls
    // just below the minimum and is cut; 0.19999999999999996 goes down to 0.1.
    QTest::newRow("start granulated, cut below the minimum")
        << neutral << QList<double>{25, 65, 10} << true << 0.1 << QList<double>{0.2, 0.7, 0.1}
        << QList<double>{0.1, 0.7, 0.0};
    QTest::newRow("limit off") << neutral << QList<double>{25, 65, 10} << false << 0.1
                               << QList<double>{0.25, 0.65, 0.1} << QList<double>{0.25, 0.65, 0.1};
    // The cut is strict: a frequency of exactly the minimum stays.
    QTest::newRow("exactly the minimum") << neutral << QList<double>{50, 25, 25} << true << 0.25
                                         << QList<double>{0.5, 0.25, 0.25} << QList<double>{0.5, 0.25, 0.25};
    // w = (3, 1, -1), W = 1.5: (1, 1/6, -1/6). The granulation alone would
    // keep -1/6 as -0.25; the cut sets it to 0 first.
    QTest::newRow("negative share cut")
        << QList<double>{2, 2, 2, 0, 0, 0, -2, -2, -2} << QList<double>{50, 25, 25} << true << 0.25
        << QList<double>{0.5, 0.25, 0.25} << QList<double>{1.0, 0.0, 0.0};
    // 6 x 0.1 is 0.6000000000000001, just above 6 units: the working copy's
    // second granulation lifts it to 0.7, so the first generation divides
    // (0.2, 0.2, 0.7) by 1.1, which granulates to (0.1, 0.1, 0.7).
    QTest::newRow("working copy granulated twice")
        << neutral << QList<double>{20, 20, 60} << true << 0.1 << QList<double>{0.2, 0.2, 0.6}
        << QList<double>{0.1, 0.1, 0.7};
}

// One population: with the limit on, the start row is granulated, and each
// generation cuts below the minimum before granulating.
void TestDynamics::minimumFrequencyOnePopulation()
{
    QFETCH(QList<double>, payoffs);
    QFETCH(QList<double>, weights);
    QFETCH(bool, limit);
    QFETCH(double, minFrequency);
    QFETCH(QList<double>, row0);
    QFETCH(QList<double>, row1);
    GameCore game;
    prepare(game, 1, 3, 3, 1);
    setPayoffs(game.MatrixValue1, payoffs);
    game.Baseline = 1;
    game.MinFrequencyUsed = limit;
    game.MinFrequency = minFrequency;
    setWeights(game.Proportions1, {weights.at(0), weights.at(1), weights.at(2)});
    game.CalculateSymmetric(0);
    for (int s = 0; s < 3; ++s) {
        COMPARE_NEAR(game.Frequency1(0, s), row0.at(s));
        COMPARE_NEAR(game.Frequency1(1, s), row1.at(s));
    }
}

void TestDynamics::minimumFrequencyTwoRoles_data()
{
    QTest::addColumn<QList<double>>("payoffs1"); // role 1's, row after row; role 2's are 0
    QTest::addColumn<QList<double>>("weights1");
    QTest::addColumn<double>("minFrequency");
    QTest::addColumn<QList<double>>("rows"); // p1, p2 at row 0, then at row 1
    QTest::newRow("start rows kept") << QList<double>{0, 0, 0, 0} << QList<double>{25, 75} << 0.1
                                     << QList<double>{0.25, 0.75, 0.05, 0.95, 0.2, 0.8, 0.0, 1.0};
    // W1 = ((2, 2), (-2, -2)): from (0.7, 0.3), t = (1.4, -0.6), S1 = 0.8,
    // p1 = (1.75, -0.75), already whole units of 0.25 and kept, the negative
    // share too. A granulated start (0.75, 0.25) would give (1.5, -0.5).
    QTest::newRow("negative share kept") << QList<double>{1, 1, -3, -3} << QList<double>{70, 30} << 0.25
                                         << QList<double>{0.7, 0.3, 0.05, 0.95, 1.75, -0.75, 0.0, 1.0};
}

// Two roles: the start rows are stored and used as they are, only the
// generations are granulated, and nothing is cut below the minimum.
void TestDynamics::minimumFrequencyTwoRoles()
{
    QFETCH(QList<double>, payoffs1);
    QFETCH(QList<double>, weights1);
    QFETCH(double, minFrequency);
    QFETCH(QList<double>, rows);
    GameCore game;
    prepare(game, 2, 2, 1, 1);
    setPayoffs(game.MatrixValue1, payoffs1);
    setPayoffs(game.MatrixValue2, {{0, 0}, {0, 0}});
    game.Baseline = 1;
    game.MinFrequencyUsed = true;
    game.MinFrequency = minFrequency;
    setWeights(game.Proportions1, {weights1.at(0), weights1.at(1)});
    setWeights(game.Proportions2, {5, 95});
    game.CalculateAsymmetric(0);
    for (int row = 0; row <= 1; ++row)
        for (int s = 0; s < 2; ++s) {
            COMPARE_NEAR(game.Frequency1(row, s), rows.at(4 * row + s));
            COMPARE_NEAR(game.Frequency2(row, s), rows.at(4 * row + 2 + s));
        }
}

void TestDynamics::crash_data()
{
    QTest::addColumn<double>("baseline");
    QTest::addColumn<double>("payoff");
    QTest::newRow("mean fitness zero") << 0.0 << 0.0;
    QTest::newRow("mean fitness negative") << 0.0 << -1.0;
}

// A crash is no error: the start row stays and every later row is zero.
void TestDynamics::crash()
{
    QFETCH(double, baseline);
    QFETCH(double, payoff);
    ScriptedUiServices ui;
    GameCore game;
    prepare(game, 1, 2, 4, 2);
    setPayoffs(game.MatrixValue1, {{payoff, payoff}, {payoff, payoff}});
    game.Baseline = baseline;
    game.CalculateSymmetric(0);
    QCOMPARE(game.Frequency1(0, 0), 0.5);
    for (int row = 1; row <= 4; ++row)
        for (int s = 0; s < 2; ++s)
            QCOMPARE(game.Frequency1(row, s), 0.0);
    QVERIFY(ui.messages.isEmpty());

    // Two roles crash one by one: role 2 keeps going.
    GameCore two;
    prepare(two, 2, 2, 2, 1);
    setPayoffs(two.MatrixValue1, {{payoff, payoff}, {payoff, payoff}});
    setPayoffs(two.MatrixValue2, {{1, 1}, {1, 1}});
    two.Baseline = baseline;
    two.CalculateAsymmetric(0);
    QCOMPARE(two.Frequency1(2, 0), 0.0);
    QCOMPARE(two.Frequency2(1, 0), 0.5);
}

// All-zero weights give a start row of not-a-number and a crash after it.
void TestDynamics::allZeroWeights()
{
    GameCore game;
    prepare(game, 2, 2, 2, 1);
    setWeights(game.Proportions2, {0, 0});
    game.CalculateAsymmetric(0);
    QVERIFY(std::isnan(game.Frequency2(0, 0)));
    QCOMPARE(game.Frequency1(0, 0), 0.5);
    QCOMPARE(game.Frequency1(1, 0), 0.0);
    QCOMPARE(game.Frequency2(2, 1), 0.0);
}

void TestDynamics::extinctStaysExtinct()
{
    GameCore game;
    prepare(game, 1, 3, 50, 2);
    setPayoffs(game.MatrixValue1, {{0, 3, 1}, {1, 0, 3}, {3, 1, 0}});
    game.Baseline = 1;
    setWeights(game.Proportions1, {50, 0, 50});
    game.CalculateSymmetric(0);
    for (int row = 0; row <= 50; ++row)
        QCOMPARE(game.Frequency1(row, 1), 0.0);
}

// GenPerPoint 4 and 250 points: 1,000 generations, every fourth stored, the
// same values as a run that stores every generation.
void TestDynamics::rowsEveryGenPerPoint()
{
    GameCore sparse, dense;
    prepare(sparse, 1, 3, 250, 4);
    prepare(dense, 1, 3, 1000, 1);
    for (GameCore* game : {&sparse, &dense}) {
        setPayoffs(game->MatrixValue1, {{1, 2, 0}, {0, 1, 2}, {2, 0, 1}});
        game->Baseline = 3;
        setWeights(game->Proportions1, {70, 20, 10});
        game->CalculateSymmetric(0);
    }
    QCOMPARE(sparse.Frequency1.rows(), 251);
    for (int row = 0; row <= 250; ++row)
        for (int s = 0; s < 3; ++s)
            QCOMPARE(sparse.Frequency1(row, s), dense.Frequency1(row * 4, s));
}

// A run that fails keeps what it stored and reports under its own label.
void TestDynamics::failureKeepsStoredRows()
{
    ScriptedUiServices ui;
    GameCore game;
    prepare(game, 1, 2, 4, 1);
    game.CalculateSymmetric(0);
    game.Frequency1(4, 0) = 42;  // marker past the failure
    game.Proportions1.resize(1); // a weight missing: Normalize fails
    game.CalculateSymmetric(0);
    QCOMPARE(lastReportLine(ui), QStringLiteral("CalculateSymmetric: Out of bounds"));
    QCOMPARE(game.Frequency1(4, 0), 42.0);

    // The generation loop past the table: rows before stay, its own label.
    game.Proportions1.resize(6);
    game.Frequency1(2, 0) = 7;
    Array<double> init{0.5, 0.5};
    game.CalculateSymmetricGenerations(init, 0, 6);
    QCOMPARE(lastReportLine(ui), QStringLiteral("CalculateSymmetricGenerations: Out of bounds"));
    QCOMPARE(game.Frequency1(4, 0), 0.5);
}

// Symmetric rock-paper-scissors from (100, 10, 32), baseline 2, 100
// generations a row: paper sinks to about 1.8e-321 near generation 2634,
// comes back on its own and wins.
void TestDynamics::rockPaperScissors()
{
    GameCore game;
    prepare(game, 1, 3, 250, 100);
    const Vector a{0, -1, 1, 1, 0, -1, -1, 1, 0};
    setPayoffs(game.MatrixValue1, a);
    game.Baseline = 2;
    setWeights(game.Proportions1, {100, 10, 32});
    game.CalculateSymmetric(0);

    QCOMPARE(std::fpclassify(game.Frequency1(26, 1)), FP_SUBNORMAL);
    QCOMPARE(std::fpclassify(game.Frequency1(27, 1)), FP_SUBNORMAL);
    QVERIFY(game.Frequency1(28, 1) > 1e-300);
    QCOMPARE(exactly(game.Frequency1(250, 0)), exactly(0.0));
    QCOMPARE(exactly(game.Frequency1(250, 1)), exactly(1.0));
    QCOMPARE(exactly(game.Frequency1(250, 2)), exactly(0.0));

    QList<Vector> rows{normalized({100, 10, 32})};
    Vector p = rows[0];
    for (int g = 1; g <= 25000; ++g) {
        p = plainGeneration(a, 3, 2, 0, 0, p);
        if (g % 100 == 0)
            rows << p;
    }
    compareRows(game.Frequency1, rows, "rock-paper-scissors");
}

void TestDynamics::plainRecurrence_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<int>("strategies");
    QTest::addColumn<uint>("seed");          // of the payoffs
    QTest::addColumn<double>("relatedness"); // 0: not related
    QTest::addColumn<double>("limit");       // 0: none
    QTest::addColumn<int>("mutationGen");    // -1: none
    QTest::addColumn<double>("smallWeight"); // of the last strategy, the others 1
    QTest::addColumn<int>("resumeAt");       // -1: one run
    // Games in which strategies die out past the subnormal numbers, stick
    // there, or come back.
    QTest::newRow("one population, 3 strategies") << 1 << 3 << 4u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("one population, 4 strategies") << 1 << 4 << 17u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("one population, 5 strategies") << 1 << 5 << 6u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("one population, 6 strategies") << 1 << 6 << 3u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("one population, relatedness") << 1 << 4 << 17u << 0.3 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("one population, subnormal start share")
        << 1 << 3 << 4u << 0.0 << 0.0 << -1 << 1e-315 << -1;
    // A unit just below the smallest normal double (1 / unit still finite):
    // the granulation keeps subnormal multiples of it.
    QTest::newRow("one population, subnormal unit") << 1 << 5 << 6u << 0.0 << 1e-308 << -1 << 1.0 << -1;
    QTest::newRow("one population, mutation") << 1 << 4 << 17u << 0.0 << 0.0 << 1500 << 1.0 << -1;
    QTest::newRow("two roles, 2 strategies") << 2 << 2 << 5u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("two roles, 3 strategies") << 2 << 3 << 9u << 0.0 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("two roles, relatedness") << 2 << 3 << 9u << 0.5 << 0.0 << -1 << 1.0 << -1;
    QTest::newRow("two roles, subnormal unit") << 2 << 3 << 9u << 0.0 << 1e-308 << -1 << 1.0 << -1;
    QTest::newRow("two roles, mutation") << 2 << 3 << 9u << 0.0 << 0.0 << 1500 << 1.0 << -1;
    // Resumed after the table grew: the rows before stay, the rest goes on
    // as one run would.
    QTest::newRow("one population, resumed") << 1 << 4 << 17u << 0.0 << 0.0 << -1 << 1.0 << 450;
    QTest::newRow("two roles, resumed") << 2 << 3 << 9u << 0.0 << 0.0 << -1 << 1.0 << 380;
}

// Every generation stored, each equal to the plain recurrence to the last
// bit, subnormal values among them.
void TestDynamics::plainRecurrence()
{
    QFETCH(int, roles);
    QFETCH(int, strategies);
    QFETCH(uint, seed);
    QFETCH(double, relatedness);
    QFETCH(double, limit);
    QFETCH(int, mutationGen);
    QFETCH(double, smallWeight);
    QFETCH(int, resumeAt);
    const int n = strategies, generations = 3000;
    const Vector a1 = payoffsFromSeed(seed, n * n), a2 = payoffsFromSeed(seed + 1, n * n);
    const double baseline = 4;
    Vector weights(n, 1.0);
    weights[n - 1] = smallWeight;

    GameCore game;
    prepare(game, roles, n, generations, 1);
    setPayoffs(game.MatrixValue1, a1);
    setPayoffs(game.MatrixValue2, a2);
    game.Baseline = baseline;
    game.Related = relatedness > 0;
    game.Relatedness = relatedness;
    game.MinFrequencyUsed = limit > 0;
    game.MinFrequency = limit;
    for (int i = 0; i < n; ++i) {
        game.Proportions1(i) = weights[i];
        game.Proportions2(i) = weights[n - 1 - i];
    }
    if (mutationGen >= 0) {
        game.Mutation.Use = true;
        game.Mutation.Gen = mutationGen;
        game.Mutation.Strategy = n - 1;
        game.Mutation.Role = 0;
        game.Mutation.NewFreq = 0.001;
    }
    const auto run = [&](int startGen) {
        if (roles == 1)
            game.CalculateSymmetric(startGen);
        else
            game.CalculateAsymmetric(startGen);
    };
    if (resumeAt >= 0) {
        game.PlotPoints = resumeAt;
        run(0);
        game.PlotPoints = generations;
    }
    run(std::max(resumeAt, 0));

    PlainGame plain;
    plain.roles = roles;
    plain.a1 = a1;
    plain.a2 = a2;
    plain.baseline = baseline;
    plain.r = relatedness;
    plain.limit = limit;
    plain.weights1 = weights;
    plain.weights2 = Vector(weights.rbegin(), weights.rend());
    plain.generations = generations;
    plain.mutationGen = mutationGen;
    plain.mutationStrategy = n - 1;
    const auto [rows1, rows2] = plainRun(plain);
    QVERIFY2(anySubnormal(rows1) || anySubnormal(rows2), "the game should pass through subnormal numbers");
    compareRows(game.Frequency1, rows1, "role 1");
    if (roles == 2)
        compareRows(game.Frequency2, rows2, "role 2");
}

void TestDynamics::shortcutsHold_data()
{
    QTest::addColumn<Vector>("payoffs1"); // row after row
    QTest::addColumn<Vector>("payoffs2"); // two roles only
    QTest::addColumn<double>("baseline");
    QTest::addColumn<Vector>("weights1");
    QTest::addColumn<Vector>("weights2");
    QTest::addColumn<int>("generations");
    QTest::addColumn<int>("genPerPoint");
    QTest::addColumn<int>("fromGen");     // a resumed run starts there
    QTest::addColumn<int>("mutationGen"); // introduces a strategy; -1: none
    QTest::addColumn<int>("mutationRole");
    QTest::addColumn<int>("mutationStrategy");
    const Vector none;
    // Strategies 1 and 2 stay equal, so strategy 3's sum cancels to exactly
    // 0 over the frequencies that are not small; the plain sum is strategy
    // 4's tiny term, which no partial sum absorbed.
    QTest::newRow("sum that ends at 0")
        << Vector{1, 1, 0, 0, 1, 1, 0, 0, 1, -1, 0, 1, 1, 1, 0, 0} << none << 0.0 << Vector{1, 1, 1, 1e-25}
        << none << 20 << 1 << 0 << -1 << 0 << 0;
    // The small frequency doubles each generation while the other stays 1:
    // the bound of the small terms moves with it, and sums kept for an
    // older bound no longer hold.
    QTest::newRow("sums kept while the bound moves")
        << Vector{1e-6, 1, 2e-6, 0} << none << 0.0 << Vector{1, 1e-300} << none << 1500 << 1 << 0 << -1 << 0
        << 0;
    // A strategy is held a few units of 2^-1074 above zero while the others
    // circle: its new value depends on its fitness and the mean as well.
    QTest::newRow("held frequency with new operands")
        << Vector{0, -1, 1, 1, 0, -1, -1, 1, 0} << none << 2.0 << Vector{100, 45, 24} << none << 3000 << 100
        << 0 << -1 << 0 << 0;

    // A payoff below 2^-1014 makes frequencies above 1 small, and their
    // left-out terms can overflow: then no sum may leave them out. The plain
    // sums are NaN there, and the population crashes. Introduced at
    // generation 7, strategy 3 turns the roles' frequencies into (10, -9, 0)
    // and (8.5, -7.6, 0.1): role 1's first sum and role 2's total overflow.
    const double tiny = 0x1p-1017;
    const Vector huge1{2.2e307,  2.5e307,  4.395604395604412e305,  // strategy 1
                       -2.2e307, -2.5e307, -2.197802197802215e305, // strategy 2
                       0,        0,        0};
    const Vector huge2{2.5e306, 0, tiny, 2.5e306, 0, tiny, 2.5e306, 0, tiny};
    QTest::newRow("two roles, left-out terms overflow")
        << huge1 << huge2 << 0.0 << Vector{10, -9, 0} << Vector{0.85, -0.76, 0.91} << 20 << 1 << 0 << 7 << 1
        << 2;
    // (9, -7.5, -0.5, 0) from generation 7: the first sum and the mean.
    const Vector huge{2.1e307, 2.5e307, 2.9126213592233403e304, tiny, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("one population, left-out terms overflow")
        << huge << none << 1e300 << Vector{-0.18, 0.15, 1.03, 0} << none << 20 << 1 << 0 << 7 << 0 << 2;
    // Each sum alone, resumed at generation 7, so that generation 8, the
    // first that looks for small frequencies, starts there. The frequency 4
    // is small (below 2^9, for the payoff 2^-1023), and its term alone
    // overflows: strategy 1's sum, (2^1014, 2^-1023, -2^1022) over
    // (1024, -1027, 4), is +inf without it and NaN with it.
    QTest::newRow("fitness, left-out term overflows")
        << Vector{0x1p1014, 0x1p-1023, -0x1p1022, 0, 0, 0, 0, 0, 0} << none << 0.0 << Vector{1024, -1027, 4}
        << none << 20 << 1 << 7 << -1 << 0 << 0;
    // Fitness (2^952, 0, -2^1022, 0) over (2^72, -2^72, 4, -3): the mean is
    // +inf without the small frequencies and NaN with 4 x -2^1022.
    QTest::newRow("mean fitness, left-out term overflows")
        << Vector{0x1p880, 0, 0, 0x1p-1074, 0, 0, 0, 0, -0x1p950, 0, 0, 0, 0, 0, 0, 0} << none << 0.0
        << Vector{0x1p72, -0x1p72, 4, -3} << none << 20 << 1 << 7 << -1 << 0 << 0;
    // Role 1's sums over (1024, -1023, 0) are (2^1023, 0, -2^1022): its
    // total over (1024, -1027, 4) is +inf without the small frequency and
    // NaN with 4 x -2^1022.
    QTest::newRow("role total, left-out term overflows")
        << Vector{0x1p1013, 0, 0x1p-1023, 0, 0, 0, -0x1p1012, 0, 0} << Vector(9, 0.0) << 0.0
        << Vector{1024, -1027, 4} << Vector{1024, -1023, 0} << 20 << 1 << 7 << -1 << 0 << 0;
}

// Every shortcut of the generations around small frequencies, on a game
// where it would change a stored value: each row equals the plain
// recurrence to the last bit.
void TestDynamics::shortcutsHold()
{
    QFETCH(Vector, payoffs1);
    QFETCH(Vector, payoffs2);
    QFETCH(double, baseline);
    QFETCH(Vector, weights1);
    QFETCH(Vector, weights2);
    QFETCH(int, generations);
    QFETCH(int, genPerPoint);
    QFETCH(int, fromGen);
    QFETCH(int, mutationGen);
    QFETCH(int, mutationRole);
    QFETCH(int, mutationStrategy);
    PlainGame plain;
    plain.roles = payoffs2.isEmpty() ? 1 : 2;
    plain.a1 = payoffs1;
    plain.a2 = payoffs2;
    plain.baseline = baseline;
    plain.weights1 = weights1;
    plain.weights2 = weights2;
    plain.generations = generations;
    plain.genPerPoint = genPerPoint;
    plain.fromGen = fromGen;
    plain.mutationGen = mutationGen;
    plain.mutationRole = mutationRole;
    plain.mutationStrategy = mutationStrategy;
    GameCore game;
    modelRun(game, plain);
    const auto [rows1, rows2] = plainRun(plain);
    compareRows(game.Frequency1, rows1, "role 1");
    if (plain.roles == 2 && !QTest::currentTestFailed())
        compareRows(game.Frequency2, rows2, "role 2");
}

QTEST_GUILESS_MAIN(TestDynamics)
#include "tst_dynamics.moc"
