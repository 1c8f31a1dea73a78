// The game model's costs: full runs of the dynamics (250 points x 100
// generations), the evaluation of 36 formulas and a whole recalculation.
// On the console it ends with what dying out costs over coexisting.
// Run with "--dump DIR" it writes the trajectories of the reference games
// instead, for bench/reference_dynamics.py to compare with NumPy.

#include "GameCore.h"
#include "Numbers.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 250;
constexpr int kGenPerPoint = 100;
constexpr int kGenerations = kPoints * kGenPerPoint;

void setTable(Array2D<double>& table, int n, double (*payoff)(int, int))
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            table(i, j) = payoff(i, j);
}

void prepare(GameCore& game, int roles, int strategies)
{
    game.SetDefaults();
    game.SuppressUpdate = false;
    game.SetGameType(roles, strategies, false);
    game.PlotPoints = kPoints;
    game.GenPerPoint = kGenPerPoint;
    game.Baseline = 10;
}

// The same games are written out in bench/reference_dynamics.py.

// Rock-paper-scissors on a ring of six over a game that rewards meeting
// other strategies (small positive diagonal): the interior equilibrium is
// stable, so all six coexist for the whole run.
double coexistPayoff(int i, int j)
{
    if (i == j)
        return 0.1;
    if (j == (i + 5) % 6)
        return 1.5;
    if (j == (i + 1) % 6)
        return 0.5;
    return 1.0;
}

void coexistGame(GameCore& game)
{
    prepare(game, 1, 6);
    setTable(game.MatrixValue1, 6, coexistPayoff);
    const double weights[] = {10, 20, 30, 15, 15, 10};
    for (int i = 0; i < 6; ++i)
        game.Proportions1(i) = weights[i];
}

// Strategy 0 dominates; the others shrink geometrically into the subnormal
// numbers, where rounding holds them a few units of 2^-1074 above zero:
// most generations of the run have subnormal frequencies.
void dyingGame(GameCore& game)
{
    prepare(game, 1, 6);
    setTable(game.MatrixValue1, 6, [](int i, int) { return 0.4 * (5 - i); });
}

double roleOnePayoff(int i, int j)
{
    static const double a[3][3] = {{0, 2, -1}, {-1, 0, 2}, {2, -1, 0}};
    return a[i][j];
}

double roleTwoPayoff(int i, int j)
{
    static const double a[3][3] = {{1, 0, 2}, {2, 1, 0}, {0, 2, 1}};
    return a[i][j];
}

void setTwoRoleWeights(GameCore& game)
{
    const double weights1[] = {50, 30, 20};
    const double weights2[] = {20, 30, 50};
    for (int i = 0; i < 3; ++i) {
        game.Proportions1(i) = weights1[i];
        game.Proportions2(i) = weights2[i];
    }
}

// Each role's cycle spirals outwards fast: the strategies take turns at
// dying out, into the subnormal numbers, where they stay.
void twoRoleGame(GameCore& game)
{
    prepare(game, 2, 3);
    setTable(game.MatrixValue1, 3, roleOnePayoff);
    setTable(game.MatrixValue2, 3, roleTwoPayoff);
    game.Related = true;
    game.Relatedness = 0.1;
    setTwoRoleWeights(game);
}

// Rock-paper-scissors between the roles, zero-sum, over a baseline of 100:
// the frequencies circle the centre and spiral out so slowly that every
// strategy of both roles stays above 0.15 for the whole run.
double zeroSumCycle(int i, int j)
{
    static const double a[3][3] = {{0, 1, -1}, {-1, 0, 1}, {1, -1, 0}};
    return a[i][j];
}

void twoRoleCoexistGame(GameCore& game)
{
    prepare(game, 2, 3);
    setTable(game.MatrixValue1, 3, zeroSumCycle);
    setTable(game.MatrixValue2, 3, zeroSumCycle);
    game.Baseline = 100;
    game.Related = true;
    game.Relatedness = 0.1;
    setTwoRoleWeights(game);
}

// Rock-paper-scissors with a fourth strategy that every mixture of the
// three beats: it sinks into the subnormal numbers and stays a few units of
// 2^-1074 above zero, while the other three keep circling.
double cycleWithLoser(int i, int j)
{
    static const double a[4][4] = {{0, -1, 1, 0}, {1, 0, -1, 0}, {-1, 1, 0, 0}, {-10, -10, -10, -10}};
    return a[i][j];
}

void cycleWithLoserGame(GameCore& game)
{
    prepare(game, 1, 4);
    setTable(game.MatrixValue1, 4, cycleWithLoser);
    game.Baseline = 100;
    const double weights[] = {50, 30, 20, 10};
    for (int i = 0; i < 4; ++i)
        game.Proportions1(i) = weights[i];
}

// Matching pennies between the roles, each with a third strategy that loses
// against everything: the pennies keep circling while it is subnormal.
double penniesOne(int i, int j)
{
    static const double a[3][3] = {{1, -1, 0}, {-1, 1, 0}, {-10, -10, -10}};
    return a[i][j];
}

double penniesTwo(int i, int j)
{
    static const double a[3][3] = {{-1, 1, 0}, {1, -1, 0}, {-10, -10, -10}};
    return a[i][j];
}

void penniesWithLoserGame(GameCore& game)
{
    prepare(game, 2, 3);
    setTable(game.MatrixValue1, 3, penniesOne);
    setTable(game.MatrixValue2, 3, penniesTwo);
    game.Baseline = 100;
    setTwoRoleWeights(game);
}

// 36 formulas over six variables (upper case included), with functions,
// juxtaposition and every bracket kind.
void formulaGame(GameCore& game)
{
    prepare(game, 1, 6);
    const char* names[] = {"a", "b", "c", "d", "R", "S"};
    const double values[] = {1.5, 2, 0.25, 3, 0.5, 4};
    for (int k = 0; k < 6; ++k) {
        game.Variable(k) = names[k];
        game.VariableVal(k) = values[k];
    }
    const char* templates[] = {
        "2a-b/3",     "(a+b)(c-d)", "max(a,b,c)R", "min[a,d]+ln(S)", "a^2b-c",   "fct(3)d/S",
        "{a+R}[b-S]", "1/2a+3.5c",  "ln(a+b)-dR",  "max(2a,dS)-c",   "aR+bS+cd", "(S-R)^2/a",
    };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            game.MatrixText1(i, j) =
                QString::fromLatin1(templates[(i * 6 + j) % 12]) + QStringLiteral("+%1").arg(i - j);
}

void runSymmetric(benchmark::State& state, void (*setup)(GameCore&), bool limit)
{
    GameCore game;
    setup(game);
    game.MinFrequencyUsed = limit;
    for (auto _ : state) {
        game.CalculateSymmetric(0);
        benchmark::DoNotOptimize(game.Frequency1.rowData(kPoints));
    }
    state.SetItemsProcessed(state.iterations() * kGenerations);
}

void BM_SymmetricCoexist(benchmark::State& state) { runSymmetric(state, coexistGame, false); }
BENCHMARK(BM_SymmetricCoexist)->Unit(benchmark::kMicrosecond);

void BM_SymmetricDyingOut(benchmark::State& state) { runSymmetric(state, dyingGame, false); }
BENCHMARK(BM_SymmetricDyingOut)->Unit(benchmark::kMicrosecond);

void BM_SymmetricDyingOutLimit(benchmark::State& state) { runSymmetric(state, dyingGame, true); }
BENCHMARK(BM_SymmetricDyingOutLimit)->Unit(benchmark::kMicrosecond);

// A limit below 2^-1014 over a dying-out game.
void BM_SymmetricDyingOutTinyLimit(benchmark::State& state)
{
    GameCore game;
    dyingGame(game);
    game.MinFrequencyUsed = true;
    game.MinFrequency = 1e-306;
    for (auto _ : state) {
        game.CalculateSymmetric(0);
        benchmark::DoNotOptimize(game.Frequency1.rowData(kPoints));
    }
    state.SetItemsProcessed(state.iterations() * kGenerations);
}
BENCHMARK(BM_SymmetricDyingOutTinyLimit)->Unit(benchmark::kMicrosecond);

void BM_SymmetricCycleWithLoser(benchmark::State& state) { runSymmetric(state, cycleWithLoserGame, false); }
BENCHMARK(BM_SymmetricCycleWithLoser)->Unit(benchmark::kMicrosecond);

void runAsymmetric(benchmark::State& state, void (*setup)(GameCore&))
{
    GameCore game;
    setup(game);
    for (auto _ : state) {
        game.CalculateAsymmetric(0);
        benchmark::DoNotOptimize(game.Frequency2.rowData(kPoints));
    }
    state.SetItemsProcessed(state.iterations() * kGenerations);
}

void BM_AsymmetricCoexist(benchmark::State& state) { runAsymmetric(state, twoRoleCoexistGame); }
BENCHMARK(BM_AsymmetricCoexist)->Unit(benchmark::kMicrosecond);

// Two roles, strategies dying out.
void BM_AsymmetricThreeByThree(benchmark::State& state) { runAsymmetric(state, twoRoleGame); }
BENCHMARK(BM_AsymmetricThreeByThree)->Unit(benchmark::kMicrosecond);

void BM_AsymmetricPenniesWithLoser(benchmark::State& state) { runAsymmetric(state, penniesWithLoserGame); }
BENCHMARK(BM_AsymmetricPenniesWithLoser)->Unit(benchmark::kMicrosecond);

// The floor: only the dependent arithmetic of one generation of six
// strategies (36 products and sums, the mean, six divisions), nothing stored.
void BM_BareGenerationArithmetic(benchmark::State& state)
{
    double A[36], base[6], p[6], w[6];
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j)
            A[i * 6 + j] = coexistPayoff(i, j);
        base[i] = 10 + 0.0 * A[i * 6 + i];
    }
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i)
            p[i] = 1.0 / 6;
        for (int g = 0; g < kGenerations; ++g) {
            for (int i = 0; i < 6; ++i) {
                double s = 0.0;
                for (int j = 0; j < 6; ++j)
                    s = s + p[j] * A[i * 6 + j];
                w[i] = base[i] + 1.0 * s;
            }
            double W = 0.0;
            for (int i = 0; i < 6; ++i)
                W = W + p[i] * w[i];
            for (int i = 0; i < 6; ++i)
                p[i] = (p[i] * w[i]) / W;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kGenerations);
}
BENCHMARK(BM_BareGenerationArithmetic)->Unit(benchmark::kMicrosecond);

void BM_CalculateMatrices36(benchmark::State& state)
{
    GameCore game;
    formulaGame(game);
    for (auto _ : state) {
        game.CalculateMatrices(QStringLiteral("*"));
        benchmark::DoNotOptimize(game.MatrixValue1(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * 36);
}
BENCHMARK(BM_CalculateMatrices36)->Unit(benchmark::kMicrosecond);

// What one edit of a payoff cell costs: every formula and the whole run.
void BM_PlotUpdateFull(benchmark::State& state)
{
    GameCore game;
    formulaGame(game);
    game.Baseline = 100;
    for (auto _ : state) {
        game.PlotUpdate(QStringLiteral("*"), 0);
        benchmark::DoNotOptimize(game.Frequency1.rowData(kPoints));
    }
}
BENCHMARK(BM_PlotUpdateFull)->Unit(benchmark::kMicrosecond);

bool writeTable(const QString& path, const Array2D<double>& table)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (int row = 0; row < table.rows(); ++row) {
        for (int s = 0; s < table.columns(); ++s)
            out << (s ? "\t" : "") << numberToText(table(row, s));
        out << "\n";
    }
    return out.status() == QTextStream::Ok;
}

int dump(const QString& dir)
{
    QDir().mkpath(dir);
    GameCore coexist, dying, two, twoCoexist, cycle, pennies;
    coexistGame(coexist);
    coexist.CalculateSymmetric(0);
    dyingGame(dying);
    dying.CalculateSymmetric(0);
    twoRoleGame(two);
    two.CalculateAsymmetric(0);
    twoRoleCoexistGame(twoCoexist);
    twoCoexist.CalculateAsymmetric(0);
    cycleWithLoserGame(cycle);
    cycle.CalculateSymmetric(0);
    penniesWithLoserGame(pennies);
    pennies.CalculateAsymmetric(0);
    const bool ok = writeTable(dir + "/coexist.txt", coexist.Frequency1)
        && writeTable(dir + "/dying.txt", dying.Frequency1)
        && writeTable(dir + "/tworole1.txt", two.Frequency1)
        && writeTable(dir + "/tworole2.txt", two.Frequency2)
        && writeTable(dir + "/tworolecoexist1.txt", twoCoexist.Frequency1)
        && writeTable(dir + "/tworolecoexist2.txt", twoCoexist.Frequency2)
        && writeTable(dir + "/cycle.txt", cycle.Frequency1)
        && writeTable(dir + "/pennies1.txt", pennies.Frequency1)
        && writeTable(dir + "/pennies2.txt", pennies.Frequency2);
    return ok ? 0 : 1;
}

// Passes every report on to the reporter that --benchmark_format chose and
// keeps each run's real time; on the console it ends with the ratios of
// dying out over coexisting, from the medians over the repetitions.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit RatioReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.str()].push_back(seconds);
            else if (run.aggregate_name == "median") // the only report with aggregates only
                medians_[run.run_name.str()] = seconds;
        }
        shown_->ReportRuns(runs);
    }

    void Finalize() override
    {
        shown_->Finalize();
        if (!dynamic_cast<benchmark::ConsoleReporter*>(shown_.get()))
            return; // JSON and CSV readers get nothing else
        printRatio("one population", "BM_SymmetricDyingOut", "BM_SymmetricCoexist");
        printRatio("two roles", "BM_AsymmetricThreeByThree", "BM_AsymmetricCoexist");
        printRatio("one population, limit 1e-306", "BM_SymmetricDyingOutTinyLimit", "BM_SymmetricCoexist");
        printRatio("one population, still circling", "BM_SymmetricCycleWithLoser", "BM_SymmetricCoexist");
        printRatio("two roles, still circling", "BM_AsymmetricPenniesWithLoser", "BM_AsymmetricCoexist");
    }

private:
    double median(const std::string& name)
    {
        if (medians_.count(name))
            return medians_[name];
        std::vector<double>& times = seconds_[name];
        std::sort(times.begin(), times.end());
        const size_t k = times.size();
        return k % 2 ? times[k / 2] : (times[k / 2 - 1] + times[k / 2]) / 2;
    }

    void printRatio(const char* title, const std::string& dying, const std::string& coexist)
    {
        const auto measured = [&](const std::string& name) {
            return medians_.count(name) || !seconds_[name].empty();
        };
        if (!measured(dying) || !measured(coexist))
            return;
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.2f", median(dying) / median(coexist));
        shown_->GetOutputStream() << "Dying out over coexisting, " << title << ": " << ratio << " (" << dying
                                  << " / " << coexist << ")\n";
    }

    std::unique_ptr<benchmark::BenchmarkReporter> shown_;
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return dump(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
