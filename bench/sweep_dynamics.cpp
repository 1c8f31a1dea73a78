// Compares the model's frequency tables, byte for byte, with the plain
// recurrence of the dynamics computed here on its own: every sum in index
// order from 0.0, every product and quotient in the order written, in
// plain doubles. The games are those where that matters most: random games
// whose frequencies pass through the subnormal numbers (one population and
// two roles, with and without the limit, relatedness, a mutation, resumed
// runs), and the cyclic rock-paper-scissors game from a grid of starting
// proportions.
//
// Usage: sweep_dynamics [random games] [seed]   (default 10000 and 1)
// Exits with 1 when any stored value differs.

#include "GameCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Vector = std::vector<double>;
using Table = std::vector<Vector>; // rows of stored frequencies

// ---- The plain recurrence ------------------------------------------------------

struct Game {
    int roles = 1;
    int n = 2;
    std::vector<Vector> A, A2; // A[i][j]
    double baseline = 1;
    double r = 0;
    Vector weights1, weights2;
    bool limit = false;
    double unit = 0;
    int points = 250;
    int genPerPoint = 100;
    bool mutation = false;
    int mutationGen = 0, mutationStrategy = 0, mutationRole = 0;
    bool introduce = false;
};

Vector normalized(const Vector& v)
{
    double sum = 0;
    for (double x : v)
        sum = sum + x;
    Vector out;
    for (double x : v)
        out.push_back(x / sum);
    return out;
}

void granulated(Vector& v, double unit)
{
    const double threshold = 1.0 / double(v.size());
    for (int i = int(v.size()) - 1; i >= 0; --i)
        v[i] = v[i] < threshold ? std::floor(v[i] / unit) * unit : std::ceil(v[i] / unit) * unit;
}

int rowOf(const Game& game, int g) { return int(double(g) / double(game.genPerPoint)); }

void symmetricPart(const Game& game, Table& table, Vector p, int from, int to)
{
    if (game.limit)
        granulated(p, game.unit);
    table[rowOf(game, from)] = p;
    if (game.limit)
        granulated(p, game.unit);
    const int n = game.n;
    for (int g = from + 1; g <= to; ++g) {
        Vector w(n);
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s = s + p[j] * game.A[i][j];
            w[i] = (game.baseline + game.r * game.A[i][i]) + (1 - game.r) * s;
        }
        double W = 0.0;
        for (int i = 0; i < n; ++i)
            W = W + p[i] * w[i];
        for (int i = 0; i < n; ++i) {
            p[i] = W > 0 ? (p[i] * w[i]) / W : 0.0;
            if (game.limit && p[i] < game.unit)
                p[i] = 0.0;
        }
        if (game.limit)
            granulated(p, game.unit);
        if (g % game.genPerPoint == 0)
            table[g / game.genPerPoint] = p;
    }
}

void asymmetricPart(const Game& game, Table& t1, Table& t2, Vector p1, Vector p2, int from, int to)
{
    const int n = game.n;
    t1[rowOf(game, from)] = p1;
    t2[rowOf(game, from)] = p2;
    std::vector<Vector> W1(n, Vector(n)), W2(n, Vector(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            W1[i][j] = (game.baseline + game.A[i][j]) + game.r * game.A2[j][i];
            W2[i][j] = (game.baseline + game.A2[i][j]) + game.r * game.A[j][i];
        }
    for (int g = from + 1; g <= to; ++g) {
        const Vector q = p1;
        Vector t(n);
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s = s + p2[j] * W1[i][j];
            t[i] = q[i] * s;
        }
        double S1 = 0.0;
        for (int i = 0; i < n; ++i)
            S1 = S1 + t[i];
        for (int i = 0; i < n; ++i)
            p1[i] = S1 > 0 ? t[i] / S1 : 0.0;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s = s + q[j] * W2[i][j];
            t[i] = p2[i] * s;
        }
        double S2 = 0.0;
        for (int i = 0; i < n; ++i)
            S2 = S2 + t[i];
        for (int i = 0; i < n; ++i)
            p2[i] = S2 > 0 ? t[i] / S2 : 0.0;
        if (game.limit) {
            granulated(p1, game.unit);
            granulated(p2, game.unit);
        }
        if (g % game.genPerPoint == 0) {
            t1[g / game.genPerPoint] = p1;
            t2[g / game.genPerPoint] = p2;
        }
    }
}

// A whole run from startGen, split at the mutation, into tables that keep
// their rows before the start.
void referenceRun(const Game& game, Table& t1, Table& t2, int startGen)
{
    const int end = game.points * game.genPerPoint;
    t1.resize(game.points + 1, Vector(game.n));
    t2.resize(game.points + 1, Vector(game.n));
    const bool start = startGen < 1;
    Vector p1 = start ? normalized(game.weights1) : t1[rowOf(game, startGen)];
    Vector p2 = start ? normalized(game.weights2) : t2[rowOf(game, startGen)];
    const bool split = game.mutation && game.mutationGen <= end && game.mutationGen >= startGen;
    const int to = split ? game.mutationGen : end;
    if (game.roles == 1)
        symmetricPart(game, t1, p1, startGen, to);
    else
        asymmetricPart(game, t1, t2, p1, p2, startGen, to);
    if (!split)
        return;
    p1 = t1[rowOf(game, game.mutationGen)];
    p2 = t2[rowOf(game, game.mutationGen)];
    if (game.roles == 1) {
        p1[game.mutationStrategy] = game.introduce ? std::max(0.01, 2 * game.unit) : 0.0;
        symmetricPart(game, t1, normalized(p1), game.mutationGen, end);
    } else {
        (game.mutationRole == 0 ? p1 : p2)[game.mutationStrategy] = game.introduce ? 0.01 : 0.0;
        asymmetricPart(game, t1, t2, normalized(p1), normalized(p2), game.mutationGen, end);
    }
}

// ---- The model, and the comparison -----------------------------------------------

void setUp(GameCore& core, const Game& game)
{
    core.SetDefaults();
    core.SuppressUpdate = false;
    core.SetGameType(game.roles, game.n, false);
    core.PlotPoints = game.points;
    core.GenPerPoint = game.genPerPoint;
    core.Baseline = game.baseline;
    core.Related = true;
    core.Relatedness = game.r;
    core.MinFrequencyUsed = game.limit;
    core.MinFrequency = game.unit;
    for (int i = 0; i < game.n; ++i) {
        core.Proportions1(i) = game.weights1[i];
        core.Proportions2(i) = game.weights2[i];
        for (int j = 0; j < game.n; ++j) {
            core.MatrixValue1(i, j) = game.A[i][j];
            core.MatrixValue2(i, j) = game.A2[i][j];
        }
    }
    core.Mutation.Use = game.mutation;
    core.Mutation.Gen = game.mutationGen;
    core.Mutation.Strategy = game.mutationStrategy;
    core.Mutation.Role = game.mutationRole;
    core.Mutation.NewFreq = game.introduce ? 0.001 : 0.0;
}

void run(GameCore& core, const Game& game, int startGen)
{
    if (game.roles == 1)
        core.CalculateSymmetric(startGen);
    else
        core.CalculateAsymmetric(startGen);
}

struct Tally {
    long games = 0;
    long throughSubnormal = 0;
    long generations = 0;
    long values = 0;
    long subnormalValues = 0;
    long mismatches = 0;
};

bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Compares the tables and counts the subnormal values among them.
void compare(const Game& game, const Array2D<double>& model, const Table& reference, const char* what,
             Tally& tally, long& subnormal)
{
    for (int row = 0; row <= game.points; ++row)
        for (int s = 0; s < game.n; ++s) {
            const double want = reference[row][s];
            ++tally.values;
            subnormal += std::fpclassify(want) == FP_SUBNORMAL;
            if (row < model.rows() && s < model.columns() && same(model(row, s), want))
                continue;
            if (++tally.mismatches <= 20)
                std::printf("MISMATCH %s row %d strategy %d: %a, the plain recurrence %a\n", what, row, s,
                            row < model.rows() && s < model.columns() ? model(row, s) : NAN, want);
        }
}

// Runs the game in the model and in the plain recurrence, and, when asked,
// resumes both after the table grew by grow rows.
void check(const Game& given, int grow, const char* what, Tally& tally)
{
    Game game = given;
    GameCore core;
    setUp(core, game);
    Table t1, t2;
    run(core, game, 0);
    referenceRun(game, t1, t2, 0);
    long generations = long(game.points) * game.genPerPoint;
    if (grow > 0) {
        const int startGen = game.points * game.genPerPoint;
        game.points += grow;
        core.PlotPoints = game.points;
        run(core, game, startGen);
        referenceRun(game, t1, t2, startGen);
        generations += long(grow) * game.genPerPoint;
    }
    long subnormal = 0;
    compare(game, core.Frequency1, t1, what, tally, subnormal);
    if (game.roles == 2)
        compare(game, core.Frequency2, t2, what, tally, subnormal);
    ++tally.games;
    tally.generations += generations;
    tally.subnormalValues += subnormal;
    tally.throughSubnormal += subnormal > 0;
}

// ---- The games -------------------------------------------------------------------------

Game rockPaperScissors(double rock, double paper, double scissors)
{
    Game game;
    game.n = 3;
    game.A = {{0, -1, 1}, {1, 0, -1}, {-1, 1, 0}};
    game.A2 = game.A;
    game.baseline = 2;
    game.weights1 = {rock, paper, scissors};
    game.weights2 = {scissors, paper, rock};
    return game;
}

Game randomGame(std::mt19937_64& random)
{
    const auto uniform = [&](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };
    const auto pick = [&](int count) { return int(random() % uint64_t(count)); };
    Game game;
    game.roles = chance(0.35) ? 2 : 1;
    game.n = game.roles == 1 ? 2 + pick(5) : 2 + pick(2);
    const bool whole = chance(0.5);
    const auto payoff = [&] { return chance(0.1) ? 0.0 : whole ? double(pick(7) - 3) : uniform(-3, 3); };
    game.A.assign(game.n, Vector(game.n));
    game.A2.assign(game.n, Vector(game.n));
    for (int i = 0; i < game.n; ++i)
        for (int j = 0; j < game.n; ++j) {
            game.A[i][j] = payoff();
            game.A2[i][j] = payoff();
        }
    game.baseline = chance(0.5) ? double(2 + pick(9)) : uniform(3, 12);
    game.r = chance(0.3) ? uniform(0, 1) : 0.0;
    for (int i = 0; i < game.n; ++i) {
        game.weights1.push_back(chance(0.1) ? 0.0 : double(1 + pick(100)));
        game.weights2.push_back(chance(0.1) ? 0.0 : double(1 + pick(100)));
    }
    // Units below, at and above the smallest normal double, and normal ones
    // so small that a product with one is near the subnormal numbers.
    static const double units[] = {1e-6, 1e-12, 1e-300, 1e-306, 0x1p-1020, 0x1p-1022, 1e-310, 0x1p-1074};
    game.limit = chance(0.15);
    game.unit = game.limit || chance(0.5) ? units[pick(8)] : 0.000001;
    static const int genPerPoint[] = {1, 2, 4, 10, 20, 40, 100};
    game.genPerPoint = genPerPoint[pick(7)];
    game.points = std::max(20, 6000 / game.genPerPoint);
    if (chance(0.25)) {
        game.mutation = true;
        game.mutationGen = pick(game.points * game.genPerPoint + 1);
        game.mutationStrategy = pick(game.n);
        game.mutationRole = game.roles == 2 ? pick(2) : 0;
        game.introduce = chance(0.6);
    }
    return game;
}

} // namespace

int main(int argc, char** argv)
{
    const long wanted = argc > 1 ? std::atol(argv[1]) : 10000;
    std::mt19937_64 random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    Tally tally;

    // Rock-paper-scissors for 25,000 generations from a grid of 117 starting
    // proportions: paper's weight 5 to 45, scissors' 8 to 104, rock's 100.
    for (int paper = 5; paper <= 45; paper += 5)
        for (int scissors = 8; scissors <= 104; scissors += 8)
            check(rockPaperScissors(100, paper, scissors), 0, "rock-paper-scissors", tally);
    const long cyclic = tally.games;
    const long cyclicThrough = tally.throughSubnormal;
    // The same game between two roles, with relatedness, with a subnormal
    // unit, and resumed after the table grew.
    Game two = rockPaperScissors(100, 10, 32);
    two.roles = 2;
    check(two, 0, "rock-paper-scissors, two roles", tally);
    Game related = rockPaperScissors(100, 10, 32);
    related.r = 0.25;
    check(related, 0, "rock-paper-scissors, relatedness", tally);
    Game grid = rockPaperScissors(100, 10, 32);
    grid.limit = true;
    grid.unit = 1e-320;
    check(grid, 0, "rock-paper-scissors, subnormal unit", tally);
    grid.unit = 1e-306;
    check(grid, 0, "rock-paper-scissors, unit 1e-306", tally);
    grid.roles = 2;
    check(grid, 0, "rock-paper-scissors, two roles, unit 1e-306", tally);
    check(rockPaperScissors(100, 10, 32), 50, "rock-paper-scissors, resumed", tally);

    // Random games, until enough of them had a subnormal frequency stored.
    const long fixedGames = tally.games, fixedThrough = tally.throughSubnormal;
    long randomGames = 0;
    while (tally.throughSubnormal - fixedThrough < wanted) {
        const Game game = randomGame(random);
        const int grow = random() % 5 == 0 ? 50 : 0;
        check(game, grow, "random game", tally);
        ++randomGames;
    }

    std::printf("rock-paper-scissors grid: %ld games of 25,000 generations, %ld with subnormal frequencies\n",
                cyclic, cyclicThrough);
    std::printf("random games: %ld, of which %ld with subnormal frequencies\n", randomGames,
                tally.throughSubnormal - fixedThrough);
    std::printf("all: %ld games (%ld fixed), %ld generations, %ld stored values of which %ld subnormal\n",
                tally.games, fixedGames, tally.generations, tally.values, tally.subnormalValues);
    std::printf("values that differ from the plain recurrence: %ld\n", tally.mismatches);
    return tally.mismatches == 0 ? 0 : 1;
}
