#include "Dynamics.h"

#include "Errors.h"
#include "ExactArithmetic.h"
#include "SmallTerms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

namespace dynamics {

namespace {

// The arithmetic of one generation, in the order the dynamics are written:
// plain, or exact term by term, where every product and quotient gives the
// plain result without a subnormal operand or result, and a term too small
// to change its sum is not formed at all.
struct PlainArithmetic {
    static double addProduct(double s, double x, double y) { return s + x * y; }
    static double product(double x, double y) { return x * y; }
    static double quotient(double x, double y) { return x / y; }
};

struct ExactArithmetic {
    static double addProduct(double s, double x, double y)
    {
        return exact::negligibleProduct(s, x, y) ? s : s + exact::product(x, y);
    }
    static double product(double x, double y) { return exact::product(x, y); }
    static double quotient(double x, double y) { return exact::quotient(x, y); }
};

// granulate, in the given arithmetic.
template <class Arithmetic>
inline void granulateWith(double* v, int c, double unit)
{
    const double threshold = 1.0 / c;
    for (int i = c - 1; i >= 0; --i) {
        const double units = Arithmetic::quotient(v[i], unit);
        v[i] = Arithmetic::product(v[i] < threshold ? std::floor(units) : std::ceil(units), unit);
    }
}

// The n x n factors of a run's weighted sums, a column after another, and
// for each row the absorbing size of its small terms.
struct Factors {
    std::vector<double> column; // factor (i, j) at j * n + i
    std::vector<AbsorbingSize> absorbing;

    Factors(int n, const std::function<double(int, int)>& factor)
    {
        const size_t size = size_t(std::max(n, 0));
        column.resize(size * size);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                column[size_t(j * n + i)] = factor(i, j);
        for (int i = 0; i < n; ++i) {
            double sizes = 0;
            for (int j = 0; j < n; ++j)
                sizes += std::fabs(factor(i, j));
            absorbing.emplace_back(sizes, n);
        }
    }
    double operator()(int i, int j, int n) const { return column[size_t(j * n + i)]; }
};

// s(i) = the sum over j of p(j) x a(i, j), in index order from 0.0, a
// column at a time.
template <class Arithmetic>
inline void weightedSums(const double* p, const Factors& a, int n, double* s)
{
    for (int i = 0; i < n; ++i)
        s[i] = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            s[i] = Arithmetic::addProduct(s[i], p[j], a(i, j, n));
}

// The sums of weightedSums with the terms of small frequencies left out:
// false where leaving them out could have changed a sum.
template <int N>
inline bool weightedSumsWithoutSmall(const double* p, SmallEntries small, const Factors& a, double* s)
{
    const auto sums = sumsWithoutSmall<N, N>(small.which, [&](int i, int j) { return p[j] * a(i, j, N); });
    bool proven = true;
    for (int i = 0; i < N; ++i) {
        s[i] = sums[size_t(i)].value();
        proven &= sums[size_t(i)].proven(a.absorbing[size_t(i)](small.above));
    }
    return proven;
}

// The new value (x * y) / z of a risky frequency x, formed exactly, kept
// with its operands: a frequency that rounding holds in place a few units
// of 2^-1074 above zero meets the same operands generation after
// generation, and so gets the same value again.
class SmallShare {
public:
    [[gnu::always_inline]] double operator()(double x, double y, double z)
    {
        const uint64_t bx = exact::bitsOf(x), by = exact::bitsOf(y), bz = exact::bitsOf(z);
        if (((bx ^ x_) | (by ^ y_) | (bz ^ z_)) != 0) [[unlikely]] {
            value_ = exact::productOver(x, y, z);
            x_ = bx;
            y_ = by;
            z_ = bz;
        }
        return value_;
    }

private:
    // At first the bits of a NaN, which no small frequency is.
    uint64_t x_ = ~uint64_t(0), y_ = 0, z_ = 0;
    double value_ = 0;
};

// Stores the working vector as row g / genPerPoint; the row is checked here
// once, so the loops can copy without checks.
inline void storeRow(Array2D<double>& table, int32_t row, const double* p, int n)
{
    if (row < 0 || row >= table.rows() || n > table.columns())
        throw OutOfBoundsError();
    std::copy(p, p + n, table.rowData(row));
}

// Runs generations startGen + 1 to endGen by step(look) and stores every
// genPerPoint-th by store(row). look is true every 8th generation: a plain
// generation looks for small frequencies then (until it sees one the plain
// arithmetic is at most slower, never different). The generations are a
// function of the frequencies alone: one that leaves every frequency as it
// was leaves them so to the end, and then the remaining rows are stored at
// once. Every 64th generation is held against the frequencies before it.
template <class Step, class Store>
void generationLoop(int32_t startGen, int32_t endGen, int32_t genPerPoint,
                    std::initializer_list<double*> vectors, int n, Step step, Store store)
{
    const size_t size = size_t(std::max(n, 0)) * sizeof(double);
    std::vector<double> before(vectors.size() * size_t(std::max(n, 0)));
    const auto same = [&](bool copy) {
        char* at = reinterpret_cast<char*>(before.data());
        bool same = true;
        for (double* v : vectors) {
            if (copy)
                std::memcpy(at, v, size);
            else
                same = same && std::memcmp(at, v, size) == 0;
            at += size;
        }
        return same;
    };
    int32_t untilStore = genPerPoint - int32_t(int64_t(startGen) % genPerPoint);
    int32_t row = startGen / genPerPoint;
    for (int32_t g = startGen + 1; g <= endGen; ++g) {
        const bool look = g % 64 == 0;
        if (look)
            same(true);
        step(g % 8 == 0);
        if (--untilStore == 0) {
            untilStore = genPerPoint;
            store(++row);
        }
        if (look && same(false)) {
            for (int64_t next = int64_t(g) + untilStore; next <= endGen; next += genPerPoint)
                store(++row);
            return;
        }
    }
}

// ---- One population ---------------------------------------------------------------

struct SymmetricRun {
    int n;
    const Factors& A;
    SmallShare* shares; // one per strategy
    const double* base; // B + r * A(i, i)
    double* sums;       // n entries, where n is not fixed at compile time
    double oneMinusR;
    bool limit;
    double minFrequency;
    int32_t genPerPoint;
    SmallFrequency small;
};

template <int N, bool Limit, class Arithmetic>
inline void symmetricLimit(const SymmetricRun& run, double* p)
{
    if constexpr (Limit) {
        const int n = N > 0 ? N : run.n;
        for (int i = 0; i < n; ++i)
            if (p[i] < run.minFrequency)
                p[i] = 0.0;
        // Each frequency is now 0 or at least the unit: a normal unit then
        // meets no subnormal number.
        if (run.minFrequency >= std::numeric_limits<double>::min())
            granulateWith<PlainArithmetic>(p, n, run.minFrequency);
        else
            granulateWith<Arithmetic>(p, n, run.minFrequency);
    }
}

// One generation of one population, in the given arithmetic. N > 0 fixes
// the strategy count at compile time, so the small loops unroll; N == 0
// takes it from the run.
template <int N, bool Limit, class Arithmetic>
inline void symmetricGeneration(const SymmetricRun& run, double* p, double* w)
{
    const int n = N > 0 ? N : run.n;
    double own[N > 0 ? N : 1];
    double* s = N > 0 ? own : run.sums;
    weightedSums<Arithmetic>(p, run.A, n, s);
    for (int i = 0; i < n; ++i)
        w[i] = run.base[i] + Arithmetic::product(run.oneMinusR, s[i]);
    double W = 0.0;
    for (int i = 0; i < n; ++i)
        W = Arithmetic::addProduct(W, p[i], w[i]);
    if (W > 0) {
        for (int i = 0; i < n; ++i)
            p[i] = Arithmetic::quotient(Arithmetic::product(p[i], w[i]), W);
    } else {
        for (int i = 0; i < n; ++i)
            p[i] = 0.0;
    }
    symmetricLimit<N, Limit, Arithmetic>(run, p);
}

// The part of a generation around small frequencies that the others make:
// the fitness, the mean fitness and whether the small ones may be left out.
// Where those frequencies and the bound of the small ones are the same in
// the next generation, so is all of it.
template <int N>
struct BigPart {
    unsigned which = ~0u;
    double above = 0;
    uint64_t big[N] = {};
    double w[N] = {};
    double W = 0;
    bool proven = false;

    bool same(SmallEntries entries, const double* p) const
    {
        bool same = entries.which == which && entries.above == above;
        for (int i = 0; i < N; ++i)
            same &= (entries.which >> i & 1) || exact::bitsOf(p[i]) == big[i];
        return same;
    }
};

// The same generation where some frequencies are small: their terms are
// left out of every sum, where that provably changes no sum, and the risky
// ones' new values are formed exactly. False, with p as it was, where the
// proof fails.
template <int N, bool Limit>
inline bool symmetricGenerationAroundSmall(const SymmetricRun& run, SmallEntries entries, BigPart<N>& part,
                                           double* p, double* w)
{
    const unsigned small = entries.which;
    if (!part.same(entries, p)) {
        part.which = small;
        part.above = entries.above;
        for (int i = 0; i < N; ++i)
            part.big[i] = exact::bitsOf(p[i]);
        double s[N];
        const bool sumsProven = weightedSumsWithoutSmall<N>(p, entries, run.A, s);
        double sizes = 0; // of the fitness of the small ones
        for (int i = 0; i < N; ++i) {
            part.w[i] = run.base[i] + run.oneMinusR * s[i];
            if (small >> i & 1)
                sizes += std::fabs(part.w[i]);
        }
        const SumWithoutSmall W = sumWithoutSmall<N>(small, [&](int i) { return p[i] * part.w[i]; });
        part.W = W.value();
        part.proven = sumsProven && W.proven(AbsorbingSize(sizes, N)(entries.above));
    }
    if (!part.proven)
        return false;
    const double W = part.W;
    for (int i = 0; i < N; ++i)
        w[i] = part.w[i];
    if (W > 0) {
        for (int i = 0; i < N; ++i)
            p[i] = entries.risky >> i & 1 ? run.shares[i](p[i], w[i], W) : (p[i] * w[i]) / W;
    } else {
        for (int i = 0; i < N; ++i)
            p[i] = 0.0;
    }
    symmetricLimit<N, Limit, ExactArithmetic>(run, p);
    return true;
}

// The generation loop of one population; Limit is the run's limit, fixed at
// compile time. A generation with small frequencies goes around them where
// that is proven exact: their terms left out of the sums, the sums kept
// while nothing they depend on changes. A risky frequency makes the
// generation careful: the same results to the last bit, subnormal ones
// included, formed from normal numbers only, around the small frequencies
// or else term by term. Where the proof fails with none risky, the plain
// generation runs.
template <int N, bool Limit>
void symmetricLoop(const SymmetricRun& run, double* p, double* w, int32_t startGen, int32_t endGen,
                   Array2D<double>& frequency)
{
    const int n = N > 0 ? N : run.n;
    BigPart<(N > 0 ? N : 1)> part;
    const auto aroundSmall = [&](SmallEntries small) {
        if constexpr (N > 0)
            return symmetricGenerationAroundSmall<N, Limit>(run, small, part, p, w);
        return false;
    };
    bool someSmall = false;
    const auto step = [&](bool look) {
        if (look && !someSmall)
            someSmall = run.small.any(p, n);
        const SmallEntries small = someSmall ? smallEntries(p, n, run.small) : SmallEntries();
        someSmall = small.which != 0;
        if (!someSmall) [[likely]]
            symmetricGeneration<N, Limit, PlainArithmetic>(run, p, w);
        else if (!aroundSmall(small)) {
            if (small.risky)
                symmetricGeneration<N, Limit, ExactArithmetic>(run, p, w);
            else
                symmetricGeneration<N, Limit, PlainArithmetic>(run, p, w);
        }
    };
    generationLoop(startGen, endGen, run.genPerPoint, {p}, n, step,
                   [&](int32_t row) { storeRow(frequency, row, p, n); });
}

template <int N>
void symmetricGenerationsOf(const SymmetricRun& run, double* p, double* w, int32_t startGen, int32_t endGen,
                            Array2D<double>& frequency)
{
    if (run.limit)
        symmetricLoop<N, true>(run, p, w, startGen, endGen, frequency);
    else
        symmetricLoop<N, false>(run, p, w, startGen, endGen, frequency);
}

// ---- Two roles --------------------------------------------------------------------

struct AsymmetricRun {
    int n;
    const Factors& W1;
    const Factors& W2;
    SmallShare* shares1; // one per strategy of each role
    SmallShare* shares2;
    double* sums; // n entries, where n is not fixed at compile time
    bool limit;
    double minFrequency;
    int32_t genPerPoint;
    SmallFrequency small;
};

// One generation of both roles, in the given arithmetic.
template <int N, class Arithmetic>
inline void asymmetricGeneration(const AsymmetricRun& run, double* p1, double* p2, double* q, double* t)
{
    const int n = N > 0 ? N : run.n;
    double own[N > 0 ? N : 1];
    double* s = N > 0 ? own : run.sums;
    for (int i = 0; i < n; ++i)
        q[i] = p1[i];

    // Role 1 meets role 2 of the previous generation.
    weightedSums<Arithmetic>(p2, run.W1, n, s);
    for (int i = 0; i < n; ++i)
        t[i] = Arithmetic::product(q[i], s[i]);
    double S1 = 0.0;
    for (int i = 0; i < n; ++i)
        S1 = S1 + t[i];
    for (int i = 0; i < n; ++i)
        p1[i] = S1 > 0 ? Arithmetic::quotient(t[i], S1) : 0.0;

    // Role 2 meets role 1 of the previous generation (q, not the new p1).
    weightedSums<Arithmetic>(q, run.W2, n, s);
    for (int i = 0; i < n; ++i)
        t[i] = Arithmetic::product(p2[i], s[i]);
    double S2 = 0.0;
    for (int i = 0; i < n; ++i)
        S2 = S2 + t[i];
    for (int i = 0; i < n; ++i)
        p2[i] = S2 > 0 ? Arithmetic::quotient(t[i], S2) : 0.0;

    if (run.limit) {
        granulateWith<Arithmetic>(p1, n, run.minFrequency);
        granulateWith<Arithmetic>(p2, n, run.minFrequency);
    }
}

// One role's new vector where some frequencies are small: p = own's vector
// weighted by its sums over other's vector, divided by their total, the
// small frequencies' terms left out of the sums and the risky ones' values
// formed exactly. False where the proof fails.
template <int N>
inline bool roleAroundSmall(const double* own, SmallEntries ownEntries, const double* other,
                            SmallEntries otherSmall, const Factors& a, SmallShare* shares, double* p)
{
    const unsigned ownSmall = ownEntries.which;
    double s[N], t[N] = {};
    if (!weightedSumsWithoutSmall<N>(other, otherSmall, a, s))
        return false;
    double sizes = 0; // of the sums that small frequencies are weighted with
    for (int i = 0; i < N; ++i) {
        if (ownSmall >> i & 1)
            sizes += std::fabs(s[i]);
        if (!(ownEntries.risky >> i & 1))
            t[i] = own[i] * s[i];
    }
    const SumWithoutSmall total = sumWithoutSmall<N>(ownSmall, [&](int i) { return t[i]; });
    if (!total.proven(AbsorbingSize(sizes, N)(ownEntries.above)))
        return false;
    const double S = total.value();
    for (int i = 0; i < N; ++i)
        p[i] = !(S > 0) ? 0.0 : ownEntries.risky >> i & 1 ? shares[i](own[i], s[i], S) : t[i] / S;
    return true;
}

// The generation of both roles where some frequencies are small. False,
// with p1 and p2 as they were, where the proof fails.
template <int N>
inline bool asymmetricGenerationAroundSmall(const AsymmetricRun& run, SmallEntries small1,
                                            SmallEntries small2, double* p1, double* p2)
{
    double new1[N], new2[N];
    if (!roleAroundSmall<N>(p1, small1, p2, small2, run.W1, run.shares1, new1)
        || !roleAroundSmall<N>(p2, small2, p1, small1, run.W2, run.shares2, new2))
        return false;
    std::copy(new1, new1 + N, p1);
    std::copy(new2, new2 + N, p2);
    if (run.limit) {
        granulateWith<ExactArithmetic>(p1, N, run.minFrequency);
        granulateWith<ExactArithmetic>(p2, N, run.minFrequency);
    }
    return true;
}

template <int N>
void asymmetricGenerationsOf(const AsymmetricRun& run, double* p1, double* p2, double* q, double* t,
                             int32_t startGen, int32_t endGen, Array2D<double>& frequency1,
                             Array2D<double>& frequency2)
{
    const int n = N > 0 ? N : run.n;
    const auto aroundSmall = [&](SmallEntries small1, SmallEntries small2) {
        if constexpr (N > 0)
            return asymmetricGenerationAroundSmall<N>(run, small1, small2, p1, p2);
        return false;
    };
    bool someSmall = false;
    const auto step = [&](bool look) {
        if (look && !someSmall)
            someSmall = run.small.any(p1, n) || run.small.any(p2, n);
        const SmallEntries small1 = someSmall ? smallEntries(p1, n, run.small) : SmallEntries();
        const SmallEntries small2 = someSmall ? smallEntries(p2, n, run.small) : SmallEntries();
        someSmall = (small1.which | small2.which) != 0;
        if (!someSmall) [[likely]]
            asymmetricGeneration<N, PlainArithmetic>(run, p1, p2, q, t);
        else if (!aroundSmall(small1, small2)) {
            if ((small1.risky | small2.risky) != 0)
                asymmetricGeneration<N, ExactArithmetic>(run, p1, p2, q, t);
            else
                asymmetricGeneration<N, PlainArithmetic>(run, p1, p2, q, t);
        }
    };
    generationLoop(startGen, endGen, run.genPerPoint, {p1, p2}, n, step, [&](int32_t row) {
        storeRow(frequency1, row, p1, n);
        storeRow(frequency2, row, p2, n);
    });
}

} // namespace

void symmetricGenerations(const Game& game, double* p, int32_t startGen, int32_t endGen,
                          Array2D<double>& frequency)
{
    if (endGen <= startGen)
        return;
    if (game.genPerPoint < 1)
        throw OutOfBoundsError();
    const int n = game.n;
    const Array2D<double>& a = *game.payoffs1;
    const double r = game.relatedness;
    std::vector<double> factors, base;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            factors.push_back(a(i, j));
        base.push_back(game.baseline + r * a(i, i));
    }
    factors.push_back(1 - r);
    if (game.limit)
        factors.push_back(granulationFactor(game.minFrequency));
    const Factors A(n, [&](int i, int j) { return a(i, j); });
    const size_t size = size_t(std::max(n, 0));
    std::vector<double> w(size), sums(size);
    std::vector<SmallShare> shares(size);
    const SymmetricRun run{n,     A,          shares.data(),     base.data(),      sums.data(),
                           1 - r, game.limit, game.minFrequency, game.genPerPoint, smallFrequency(factors)};
    switch (n) {
    case 2:
        symmetricGenerationsOf<2>(run, p, w.data(), startGen, endGen, frequency);
        break;
    case 3:
        symmetricGenerationsOf<3>(run, p, w.data(), startGen, endGen, frequency);
        break;
    case 4:
        symmetricGenerationsOf<4>(run, p, w.data(), startGen, endGen, frequency);
        break;
    case 5:
        symmetricGenerationsOf<5>(run, p, w.data(), startGen, endGen, frequency);
        break;
    case 6:
        symmetricGenerationsOf<6>(run, p, w.data(), startGen, endGen, frequency);
        break;
    default:
        symmetricGenerationsOf<0>(run, p, w.data(), startGen, endGen, frequency);
        break;
    }
}

void asymmetricGenerations(const Game& game, double* p1, double* p2, int32_t startGen, int32_t endGen,
                           Array2D<double>& frequency1, Array2D<double>& frequency2)
{
    if (endGen <= startGen)
        return;
    if (game.genPerPoint < 1)
        throw OutOfBoundsError();
    const int n = game.n;
    const Array2D<double>& a1 = *game.payoffs1;
    const Array2D<double>& a2 = *game.payoffs2;
    // Fitness of every encounter, once per run: own payoff plus r times the
    // partner's payoff in the same encounter.
    const double r = game.relatedness;
    std::vector<double> fitness;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            fitness.push_back((game.baseline + a1(i, j)) + r * a2(j, i));
            fitness.push_back((game.baseline + a2(i, j)) + r * a1(j, i));
        }
    if (game.limit)
        fitness.push_back(granulationFactor(game.minFrequency));
    const Factors W1(n, [&](int i, int j) { return fitness[size_t(2 * (i * n + j))]; });
    const Factors W2(n, [&](int i, int j) { return fitness[size_t(2 * (i * n + j) + 1)]; });
    const size_t size = size_t(std::max(n, 0));
    std::vector<double> q(size), t(size), sums(size);
    std::vector<SmallShare> shares1(size), shares2(size);
    const AsymmetricRun run{n,
                            W1,
                            W2,
                            shares1.data(),
                            shares2.data(),
                            sums.data(),
                            game.limit,
                            game.minFrequency,
                            game.genPerPoint,
                            smallFrequency(fitness)};
    switch (n) {
    case 2:
        asymmetricGenerationsOf<2>(run, p1, p2, q.data(), t.data(), startGen, endGen, frequency1, frequency2);
        break;
    case 3:
        asymmetricGenerationsOf<3>(run, p1, p2, q.data(), t.data(), startGen, endGen, frequency1, frequency2);
        break;
    default:
        asymmetricGenerationsOf<0>(run, p1, p2, q.data(), t.data(), startGen, endGen, frequency1, frequency2);
        break;
    }
}

void granulate(double* v, int c, double unit) { granulateWith<PlainArithmetic>(v, c, unit); }

} // namespace dynamics
