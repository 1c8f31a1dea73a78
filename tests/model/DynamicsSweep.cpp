// The games of the sweep: random games whose frequencies pass through the
// subnormal numbers (one population and two roles, with and without the
// limit, relatedness, a mutation, resumed runs), games at the edges where
// the shortcuts around small frequencies must hold (a baseline of 0,
// payoffs far below 1, twin strategies whose sums cancel to exactly 0,
// payoffs near the largest double beside one below 2^-1014), and the
// cyclic rock-paper-scissors game from a grid of starting proportions.

#include "DynamicsSweep.h"

#include "GameCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Compares the tables and counts the subnormal values among them.
void compare(const Game& game, const Array2D<double>& model, const Table& reference, const char* what,
             SweepTally& tally, long& subnormal, std::FILE* log)
{
    for (int row = 0; row <= game.points; ++row)
        for (int s = 0; s < game.n; ++s) {
            const double want = reference[row][s];
            ++tally.values;
            subnormal += std::fpclassify(want) == FP_SUBNORMAL;
            if (row < model.rows() && s < model.columns() && same(model(row, s), want))
                continue;
            if (++tally.mismatches <= 20)
                std::fprintf(log, "MISMATCH %s row %d strategy %d: %a, the plain recurrence %a\n", what, row,
                             s, row < model.rows() && s < model.columns() ? model(row, s) : NAN, want);
        }
}

// Runs the game in the model and in the plain recurrence, and, when asked,
// resumes both after the table grew by grow rows. True where a subnormal
// frequency was stored.
bool check(const Game& given, int grow, const char* what, SweepTally& tally, std::FILE* log)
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
    compare(game, core.Frequency1, t1, what, tally, subnormal, log);
    if (game.roles == 2)
        compare(game, core.Frequency2, t2, what, tally, subnormal, log);
    ++tally.games;
    tally.generations += generations;
    tally.subnormalValues += subnormal;
    return subnormal > 0;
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

struct Draw {
    std::mt19937_64& random;

    double uniform(double from, double to)
    {
        return std::uniform_real_distribution<double>(from, to)(random);
    }
    bool chance(double p) { return uniform(0, 1) < p; }
    int pick(int count) { return int(random() % uint64_t(count)); }
    double sign() { return chance(0.5) ? 1.0 : -1.0; }
};

double wholePayoff(Draw& draw) { return double(draw.pick(7) - 3); }

double ordinaryWeight(Draw& draw) { return draw.chance(0.1) ? 0.0 : double(1 + draw.pick(100)); }

double tinyWeight(Draw& draw) { return std::pow(10.0, -double(10 + draw.pick(311))); }

// Small whole payoffs or ordinary ones.
void ordinaryGame(Draw& draw, Game& game)
{
    const bool whole = draw.chance(0.5);
    for (std::vector<Vector>* a : {&game.A, &game.A2})
        for (Vector& row : *a)
            for (double& x : row)
                x = draw.chance(0.1) ? 0.0 : whole ? wholePayoff(draw) : draw.uniform(-3, 3);
    game.baseline = draw.chance(0.5) ? double(2 + draw.pick(9)) : draw.uniform(3, 12);
    for (int i = 0; i < game.n; ++i) {
        game.weights1.push_back(ordinaryWeight(draw));
        game.weights2.push_back(ordinaryWeight(draw));
    }
}

// At the edges of the shortcuts around small frequencies: mostly a baseline
// of 0, payoffs far below 1 beside whole ones, start weights far below the
// others, and twin strategies that stay equal, so that their terms cancel
// to exactly 0 in a third strategy's sum.
void edgeGame(Draw& draw, Game& game)
{
    const int n = game.n;
    // How far below 1: a few powers of ten, or down to the subnormal numbers.
    const double scale =
        draw.chance(0.5) ? std::pow(10.0, -double(1 + draw.pick(12))) : std::ldexp(1.0, -draw.pick(1075));
    for (std::vector<Vector>* a : {&game.A, &game.A2})
        for (Vector& row : *a)
            for (double& x : row)
                x = draw.chance(0.3) ? 0.0 : wholePayoff(draw) * (draw.chance(0.5) ? scale : 1.0);
    game.baseline = draw.chance(0.9) ? 0.0 : scale;
    // One strategy holds almost everything, or some start far below.
    const int holder = draw.chance(0.7) ? draw.pick(n) : -1;
    for (int i = 0; i < n; ++i)
        for (Vector* weights : {&game.weights1, &game.weights2})
            weights->push_back(i == holder || (holder < 0 && draw.chance(0.6)) ? ordinaryWeight(draw)
                                   : draw.chance(0.2)                          ? 0.0
                                                                               : tinyWeight(draw));
    if (n < 3 || draw.chance(0.5))
        return;
    const int twin = draw.pick(n), of = (twin + 1 + draw.pick(n - 1)) % n;
    const auto another = [&](int other) {
        int k = draw.pick(n);
        while (k == twin || k == of || k == other)
            k = (k + 1) % n;
        return k;
    };
    const int third = another(-1);
    const int small = n > 3 && draw.chance(0.5) ? another(third) : third;
    for (std::vector<Vector>* a : {&game.A, &game.A2}) {
        (*a)[twin] = (*a)[of];
        Vector& row = (*a)[third];
        std::fill(row.begin(), row.end(), 0.0);
        row[of] = double(1 + draw.pick(3));
        row[twin] = -row[of];
        row[small] = double(1 + draw.pick(3));
    }
    for (Vector* weights : {&game.weights1, &game.weights2}) {
        (*weights)[twin] = (*weights)[of] = ordinaryWeight(draw);
        (*weights)[small] = tinyWeight(draw);
        if (small != third)
            (*weights)[third] = ordinaryWeight(draw);
    }
}

// Payoffs near the largest double beside one below 2^-1014: frequencies
// above 1 count as small, and their terms can overflow.
void hugeGame(Draw& draw, Game& game)
{
    for (std::vector<Vector>* a : {&game.A, &game.A2})
        for (Vector& row : *a)
            for (double& x : row)
                x = draw.chance(0.4) ? 0.0
                                     : draw.sign() * std::ldexp(draw.uniform(1, 2), 1023 - draw.pick(16));
    (draw.chance(0.5) ? game.A : game.A2)[draw.pick(game.n)][draw.pick(game.n)] =
        std::ldexp(draw.uniform(1, 2), -1015 - draw.pick(60));
    game.baseline = draw.chance(0.5) ? 0.0 : 1e300;
    // Frequencies of mixed signs, some above 1.
    const bool mixed = draw.chance(0.5);
    for (int i = 0; i < game.n; ++i)
        for (Vector* weights : {&game.weights1, &game.weights2})
            weights->push_back(mixed ? draw.uniform(-10, 10) : ordinaryWeight(draw));
}

Game randomGame(std::mt19937_64& random)
{
    Draw draw{random};
    Game game;
    game.roles = draw.chance(0.35) ? 2 : 1;
    game.n = game.roles == 1 ? 2 + draw.pick(5) : 2 + draw.pick(2);
    game.A.assign(game.n, Vector(game.n));
    game.A2.assign(game.n, Vector(game.n));
    const double kind = draw.uniform(0, 1);
    if (kind < 0.5)
        ordinaryGame(draw, game);
    else if (kind < 0.9)
        edgeGame(draw, game);
    else
        hugeGame(draw, game);
    game.r = draw.chance(0.3) ? draw.uniform(0, 1) : 0.0;
    // Units below, at and above the smallest normal double, and normal ones
    // so small that a product with one is near the subnormal numbers.
    static const double units[] = {1e-6, 1e-12, 1e-300, 1e-306, 0x1p-1020, 0x1p-1022, 1e-310, 0x1p-1074};
    game.limit = draw.chance(0.15);
    game.unit = game.limit || draw.chance(0.5) ? units[draw.pick(8)] : 0.000001;
    static const int genPerPoint[] = {1, 2, 4, 10, 20, 40, 100};
    game.genPerPoint = genPerPoint[draw.pick(7)];
    game.points = std::max(20, 6000 / game.genPerPoint);
    if (draw.chance(0.25)) {
        game.mutation = true;
        // Now and then just before generation 8, the first that looks for
        // small frequencies.
        game.mutationGen = draw.chance(0.2) ? 7 : draw.pick(game.points * game.genPerPoint + 1);
        game.mutationStrategy = draw.pick(game.n);
        game.mutationRole = game.roles == 2 ? draw.pick(2) : 0;
        game.introduce = draw.chance(0.6);
    }
    return game;
}

} // namespace

SweepTally sweepDynamics(long wanted, uint64_t seed, std::FILE* log)
{
    std::mt19937_64 random(seed);
    SweepTally tally;

    // Rock-paper-scissors for 25,000 generations from a grid of 117 starting
    // proportions: paper's weight 5 to 45, scissors' 8 to 104, rock's 100.
    for (int paper = 5; paper <= 45; paper += 5)
        for (int scissors = 8; scissors <= 104; scissors += 8) {
            tally.cyclicThrough +=
                check(rockPaperScissors(100, paper, scissors), 0, "rock-paper-scissors", tally, log);
            ++tally.cyclicGames;
        }
    // The same game between two roles, with relatedness, with a subnormal
    // unit, and resumed after the table grew.
    Game two = rockPaperScissors(100, 10, 32);
    two.roles = 2;
    check(two, 0, "rock-paper-scissors, two roles", tally, log);
    Game related = rockPaperScissors(100, 10, 32);
    related.r = 0.25;
    check(related, 0, "rock-paper-scissors, relatedness", tally, log);
    Game grid = rockPaperScissors(100, 10, 32);
    grid.limit = true;
    grid.unit = 1e-320;
    check(grid, 0, "rock-paper-scissors, subnormal unit", tally, log);
    grid.unit = 1e-306;
    check(grid, 0, "rock-paper-scissors, unit 1e-306", tally, log);
    grid.roles = 2;
    check(grid, 0, "rock-paper-scissors, two roles, unit 1e-306", tally, log);
    check(rockPaperScissors(100, 10, 32), 50, "rock-paper-scissors, resumed", tally, log);
    tally.fixedGames = tally.games;

    // Random games, until enough of them had a subnormal frequency stored.
    while (tally.randomThrough < wanted) {
        const Game game = randomGame(random);
        const int grow = random() % 5 == 0 ? 50 : 0;
        tally.randomThrough += check(game, grow, "random game", tally, log);
        ++tally.randomGames;
    }
    return tally;
}

void printSweepTally(const SweepTally& tally, std::FILE* out)
{
    std::fprintf(
        out, "rock-paper-scissors grid: %ld games of 25,000 generations, %ld with subnormal frequencies\n",
        tally.cyclicGames, tally.cyclicThrough);
    std::fprintf(out, "random games: %ld, of which %ld with subnormal frequencies\n", tally.randomGames,
                 tally.randomThrough);
    std::fprintf(out,
                 "all: %ld games (%ld fixed), %ld generations, %ld stored values of which %ld subnormal\n",
                 tally.games, tally.fixedGames, tally.generations, tally.values, tally.subnormalValues);
    std::fprintf(out, "values that differ from the plain recurrence: %ld\n", tally.mismatches);
}
