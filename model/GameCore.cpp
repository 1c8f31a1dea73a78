#include "GameCore.h"

#include "ExactArithmetic.h"
#include "Globals.h"
#include "Numbers.h"
#include "Text.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

QString number(int32_t value) { return QString::number(value); }

// The sizes below which a nonzero frequency is small, and risky (see
// smallFrequency). The tests work on the bits, doubled to drop the sign,
// less one so that a zero wraps to the top: they touch no subnormal number.
struct SmallFrequency {
    uint64_t bound;      // bits of a positive double
    uint64_t riskyBound; // the same

    static uint64_t key(double x) { return (exact::bitsOf(x) << 1) - 1; }
    bool operator()(double x) const { return key(x) < (bound << 1) - 1; }
    bool risky(double x) const { return key(x) < (riskyBound << 1) - 1; }
    // Whether any of the n entries of v is small: one compare for them all.
    bool any(const double* v, int n) const
    {
        uint64_t least = ~uint64_t(0);
        for (int i = 0; i < n; ++i)
            least = std::min(least, key(v[i]));
        return least < (bound << 1) - 1;
    }
};

// A frequency is risky where its product with the smallest nonzero factor
// of the run could come near the subnormal numbers: a generation with a
// risky frequency is careful. A factor that is itself that small makes every
// nonzero frequency risky. A frequency is small below 2^-64 too, or where
// it is risky: a small frequency's terms are left out of the sums where
// that provably changes none of them, and a dying strategy costs little.
SmallFrequency smallFrequency(const std::vector<double>& factors)
{
    double smallest = 1.0;
    for (double x : factors) {
        const double size = std::fabs(x);
        if (size > 0 && size < smallest)
            smallest = size;
    }
    const double risky = 0x1p-1014 / smallest;
    return {exact::bitsOf(std::max(risky, 0x1p-64)), exact::bitsOf(risky)};
}

// What granulating by unit multiplies a frequency with, for the bound of
// the risky ones: a frequency over a normal unit is a product with its
// inverse, and the whole number of units times the unit is at least the
// unit or 0. A subnormal unit takes part in every product.
double granulationFactor(double unit) { return std::fpclassify(unit) == FP_SUBNORMAL ? unit : 1 / unit; }

// The small entries of a frequency vector: bit i for entry i, the risky
// ones among them, and a power of two above every one of them, times 2^57
// (see AbsorbingSize), found from the bits: a normal number.
struct SmallEntries {
    unsigned which = 0;
    unsigned risky = 0;
    double above = 0;
};

inline SmallEntries smallEntries(const double* v, int n, SmallFrequency small)
{
    SmallEntries entries;
    uint64_t largest = 0;
    for (int i = 0; i < n; ++i)
        if (small(v[i])) {
            entries.which |= 1u << i;
            entries.risky |= unsigned(small.risky(v[i])) << i;
            largest = std::max(largest, exact::bitsOf(v[i]) & ~exact::kSign);
        }
    // Below 2^(e - 1022) for the biased exponent e, below 2^(w - 1074) for a
    // subnormal number of w significant bits.
    const int e = exact::exponentField(largest);
    entries.above = exact::powerOfTwo(e != 0 ? e - 1022 + 57 : int(std::bit_width(largest)) - 1074 + 57);
    return entries;
}

// How much the terms of small frequencies can add to a sum: a sum whose
// size is at least this, 2^57 times the size of all of them together (and
// at least the smallest normal double), stays as it is when they are added
// one by one. A term below 2^-55 of a normal sum lies below half a unit in
// its last place; the factor 4 covers the rounding of the terms' sizes, of
// their sums and of the bound. The small frequencies lie below a power of
// two, above / 2^57 (see SmallEntries); they meet factors whose sizes add up
// to factorSizes, in n terms at most, and a subnormal term may round up by
// a unit of 2^-1074. 0 where every term is 0; NaN, which no sum of finite
// terms reaches, where a factor is infinite or NaN.
struct AbsorbingSize {
    double factorSizes = 0; // NaN where a factor is infinite or NaN
    double rounding = 0;    // of the terms, with the factor 2^57
    double least = 0;       // the smallest normal double, where a term can be nonzero

    AbsorbingSize() = default;
    AbsorbingSize(double sizes, int n)
    {
        const bool finite = sizes < std::numeric_limits<double>::infinity();
        factorSizes = finite ? sizes : std::numeric_limits<double>::quiet_NaN();
        rounding = sizes == 0 ? 0 : n * 0x1p-1017;
        least = sizes == 0 ? 0 : 0x1p-1022;
    }
    // The size as bits, for small frequencies below above / 2^57.
    uint64_t operator()(double above) const
    {
        return exact::bitsOf(std::max(above * factorSizes + rounding, least));
    }
};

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
};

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

// Every entry of v, from the last down, to a multiple of unit: below the
// threshold 1/c downwards, otherwise (NaN included) upwards.
template <class Arithmetic = PlainArithmetic>
inline void granulate(double* v, int c, double unit)
{
    const double threshold = 1.0 / c;
    for (int i = c - 1; i >= 0; --i) {
        const double units = Arithmetic::quotient(v[i], unit);
        v[i] = Arithmetic::product(v[i] < threshold ? std::floor(units) : std::ceil(units), unit);
    }
}

// s(i) = the sum over j of p(j) x a(i, j), in index order from 0.0, a
// column at a time.
template <class Arithmetic>
inline void weightedSums(const double* p, const Factors& a, int n, double* s)
{
    for (int i = 0; i < n; ++i)
        s[i] = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            s[i] = Arithmetic::addProduct(s[i], p[j], a.column[size_t(j * n + i)]);
}

// The smallest size of a nonzero partial sum, as bits less one: a zero
// wraps to the largest bits and so does not count; infinities and NaN lie
// above every finite size (no finite term changes them).
inline uint64_t leastNonzero(uint64_t least, double partial)
{
    return std::min(least, (exact::bitsOf(partial) & ~exact::kSign) - 1);
}

// Whether the terms of small frequencies, left out of a sum, could not
// have changed it: every nonzero partial sum was at least the absorbing size
// (bits), and a sum that ended at zero had no such terms. A sum that is NaN
// stays the same NaN whatever finite terms are added.
inline bool leftOutFreely(uint64_t least, double sum, uint64_t absorbing)
{
    return std::min(least + 1, exact::bitsOf(sum) & ~exact::kSign) >= absorbing;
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

// The sums of weightedSums with the columns of small frequencies left out:
// false where leaving them out could have changed a sum.
template <int N>
inline bool weightedSumsWithoutSmall(const double* p, SmallEntries small, const Factors& a, double* s)
{
    uint64_t least[N];
    for (int i = 0; i < N; ++i) {
        s[i] = 0.0;
        least[i] = ~uint64_t(0);
    }
    for (int j = 0; j < N; ++j) {
        if (small.which >> j & 1)
            continue;
        for (int i = 0; i < N; ++i) {
            s[i] = s[i] + p[j] * a.column[size_t(j * N + i)];
            least[i] = leastNonzero(least[i], s[i]);
        }
    }
    bool free = true;
    for (int i = 0; i < N; ++i)
        free &= leftOutFreely(least[i], s[i], a.absorbing[size_t(i)](small.above));
    return free;
}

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
            granulate<PlainArithmetic>(p, n, run.minFrequency);
        else
            granulate<Arithmetic>(p, n, run.minFrequency);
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
    bool free = false;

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
        part.free = weightedSumsWithoutSmall<N>(p, entries, run.A, s);
        double sizes = 0; // of the fitness of the small ones
        for (int i = 0; i < N; ++i) {
            part.w[i] = run.base[i] + run.oneMinusR * s[i];
            if (small >> i & 1)
                sizes += std::fabs(part.w[i]);
        }
        double W = 0.0;
        uint64_t least = ~uint64_t(0);
        for (int i = 0; i < N; ++i) {
            if (small >> i & 1)
                continue;
            W = W + p[i] * part.w[i];
            least = leastNonzero(least, W);
        }
        part.W = W;
        part.free = part.free && leftOutFreely(least, W, AbsorbingSize(sizes, N)(entries.above));
    }
    if (!part.free)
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
void symmetricGenerations(const SymmetricRun& run, double* p, double* w, int32_t startGen, int32_t endGen,
                          Array2D<double>& frequency)
{
    if (run.limit)
        symmetricLoop<N, true>(run, p, w, startGen, endGen, frequency);
    else
        symmetricLoop<N, false>(run, p, w, startGen, endGen, frequency);
}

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
        granulate<Arithmetic>(p1, n, run.minFrequency);
        granulate<Arithmetic>(p2, n, run.minFrequency);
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
    double S = 0.0;
    uint64_t least = ~uint64_t(0);
    for (int i = 0; i < N; ++i) {
        if (ownSmall >> i & 1)
            continue;
        S = S + t[i];
        least = leastNonzero(least, S);
    }
    if (!leftOutFreely(least, S, AbsorbingSize(sizes, N)(ownEntries.above)))
        return false;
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
        granulate<ExactArithmetic>(p1, N, run.minFrequency);
        granulate<ExactArithmetic>(p2, N, run.minFrequency);
    }
    return true;
}

template <int N>
void asymmetricGenerations(const AsymmetricRun& run, double* p1, double* p2, double* q, double* t,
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

GameCore::GameCore()
{
    StrategyColor1.fill(QColor(Qt::black));
    StrategyColor2.fill(QColor(Qt::black));
    PayoffCalculator.bind(Variable, VariableVal);
}

GameCore::~GameCore() = default;

// ---- Setting up a game ------------------------------------------------------

void GameCore::SetGameType(int32_t roles, int32_t strategies, bool force)
{
    const QScopedValueRollback restore(SuppressUpdate);
    guarded(QStringLiteral("SetGameType"), [&] {
        SuppressUpdate = true;
        if (force || roles != RoleCount || strategies != StrategyCount) {
            RoleCount = roles;
            StrategyCount = strategies;
            const int n = StrategyCount;
            MatrixText1.resize(n, n);
            MatrixText2.resize(n, n);
            MatrixValue1.resize(n, n);
            MatrixValue2.resize(n, n);
            PlotSetGameType(RoleCount, StrategyCount);
            MatrixInterfaceCreate();
            MatrixInterfaceArrange();
            ProportionsPlace();
            ProportionLabelsUpdate();
        }
        SetProportionGroupCaptions();
        for (int i = 0; i <= 5; ++i) {
            StrategyColor1(i) = Globals::ColorArray(StrategyColorNum1(i));
            StrategyColor2(i) = Globals::ColorArray(StrategyColorNum2(i));
        }
        Mutation.Use = false;
        Mutation.Gen = -1;
        Mutation.Role = -1;
        PlotSetMutation(Mutation.Gen, Mutation.Role);
    });
}

void GameCore::SetDefaults()
{
    guarded(QStringLiteral("SetDefaults"), [&] {
        PlotPoints = 250;
        GenPerPoint = 2;
        PlotAreas = true;
        MinFrequency = 0.000001;
        Baseline = 100.0;
        for (int i = 0; i <= 5; ++i) {
            Proportions1(i) = 100.0;
            Proportions2(i) = 100.0;
        }
        for (int i = 0; i <= 5; ++i)
            VariableVal(i) = 1.0;
        StrategyColorNum1.assign({0, 1, 2, 3, 5, 6});
        StrategyColorNum2.assign({5, 6, 7, 4, 8, 9});
        SetGameType(1, 2, false);
    });
}

void GameCore::UpdateVariableValue(int32_t index, double value)
{
    VariableVal(index) = value;
    SetDirtyFlag(true);
    PlotUpdate(Variable(index), 0);
    MatrixInterfaceUpdatePayoff();
}

void GameCore::UpdateAll()
{
    // Ends with the flag clear even when a step throws: a flag left set
    // would silently stop every later recalculation and changed mark.
    const auto clear = qScopeGuard([this] { SuppressUpdate = false; });
    PlotUpdate(QStringLiteral("*"), 0);
    SuppressUpdate = true;
    DisplayVariables();
    DisplayRoleNames();
    MatrixInterfaceConfigure();
    ProportionHelpTagsUpdate();
    ProportionLabelsUpdate();
    ClearFocus();
    SuppressUpdate = false;
    PlotUpdate(QStringLiteral("*"), 0);
}

void GameCore::DisplayRoleNames()
{
    SetProportionGroupCaptions();
    if (RoleCount < 2)
        return;
    for (int r = 0; r <= 1; ++r)
        RoleName(r) = MakeRoleLabel(r);
}

// ---- Payoffs and dynamics -----------------------------------------------------

void GameCore::CalculateMatrices(const QString& reason)
{
    guarded(QStringLiteral("CalculateMatrices"), [&] {
        const bool all = reason == QLatin1String("*");
        const auto evaluate = [&](const Array2D<QString>& text, Array2D<double>& value) {
            const int n = StrategyCount;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (all || (!reason.isEmpty() && textContains(text(i, j), reason)))
                        value(i, j) = PayoffCalculator.Calculate(text(i, j));
        };
        evaluate(MatrixText1, MatrixValue1);
        if (RoleCount > 1)
            evaluate(MatrixText2, MatrixValue2);
    });
}

int32_t GameCore::LastGeneration() const { return toInt32(double(PlotPoints) * double(GenPerPoint)); }

int32_t GameCore::RowOfGeneration(int32_t g) const { return toInt32(double(g) / double(GenPerPoint)); }

void GameCore::CalculateSymmetric(int32_t startGen)
{
    guarded(QStringLiteral("CalculateSymmetric"), [&] {
        const int n = StrategyCount;
        const int32_t end = LastGeneration();
        Array<double> p;
        if (startGen < 1) {
            p = Globals::Normalize(Proportions1, n - 1);
        } else {
            p.resize(n);
            const int32_t row = RowOfGeneration(startGen);
            for (int i = 0; i < n; ++i)
                p(i) = Frequency1(row, i);
        }
        if (!Mutation.Use || end < Mutation.Gen || Mutation.Gen < startGen) {
            CalculateSymmetricGenerations(p, startGen, end);
            return;
        }
        CalculateSymmetricGenerations(p, startGen, Mutation.Gen);
        const int32_t row = RowOfGeneration(Mutation.Gen);
        for (int i = 0; i < n; ++i)
            p(i) = Frequency1(row, i);
        p(Mutation.Strategy) = 0 < Mutation.NewFreq ? std::max(0.01, 2 * MinFrequency) : 0.0;
        p = Globals::Normalize(p, n - 1);
        CalculateSymmetricGenerations(p, Mutation.Gen, end);
    });
}

void GameCore::CalculateAsymmetric(int32_t startGen)
{
    guarded(QStringLiteral("CalculateAsymmetric"), [&] {
        const int n = StrategyCount;
        const int32_t end = LastGeneration();
        Array<double> p1;
        Array<double> p2;
        const auto fromRow = [&](int32_t g) {
            p1.resize(n);
            p2.resize(n);
            const int32_t row = RowOfGeneration(g);
            for (int i = 0; i < n; ++i) {
                p1(i) = Frequency1(row, i);
                p2(i) = Frequency2(row, i);
            }
        };
        if (startGen < 1) {
            p1 = Globals::Normalize(Proportions1, n - 1);
            p2 = Globals::Normalize(Proportions2, n - 1);
        } else {
            fromRow(startGen);
        }
        if (!Mutation.Use || end < Mutation.Gen || Mutation.Gen < startGen) {
            CalculateAsymmetricGenerations(p1, p2, startGen, end);
            return;
        }
        CalculateAsymmetricGenerations(p1, p2, startGen, Mutation.Gen);
        const double mutant = 0 < Mutation.NewFreq ? 0.01 : 0.0;
        fromRow(Mutation.Gen);
        if (Mutation.Role == 0)
            p1(Mutation.Strategy) = mutant;
        else
            p2(Mutation.Strategy) = mutant;
        p1 = Globals::Normalize(p1, n - 1);
        p2 = Globals::Normalize(p2, n - 1);
        CalculateAsymmetricGenerations(p1, p2, Mutation.Gen, end);
    });
}

void GameCore::CalculateSymmetricGenerations(Array<double>& init, int32_t startGen, int32_t endGen)
{
    guarded(QStringLiteral("CalculateSymmetricGenerations"), [&] {
        const int n = StrategyCount;
        Frequency1.resize(PlotPoints + 1, n);
        std::vector<double> p(size_t(std::max(n, 0)));
        std::vector<double> w(p.size());
        if (MinFrequencyUsed)
            CalculateGranulation(init, MinFrequency);
        const int32_t startRow = RowOfGeneration(startGen);
        for (int i = 0; i < n; ++i) {
            Frequency1(startRow, i) = init(i);
            p[size_t(i)] = init(i);
        }
        if (MinFrequencyUsed)
            granulate(p.data(), n, MinFrequency);
        if (endGen <= startGen)
            return;
        if (GenPerPoint < 1)
            throw OutOfBoundsError();

        const double r = Related ? Relatedness : 0.0;
        std::vector<double> payoffs, base;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                payoffs.push_back(MatrixValue1(i, j));
            base.push_back(Baseline + r * MatrixValue1(i, i));
        }
        payoffs.push_back(1 - r);
        if (MinFrequencyUsed)
            payoffs.push_back(granulationFactor(MinFrequency));
        const SmallFrequency small = smallFrequency(payoffs);
        const Factors A(n, [&](int i, int j) { return MatrixValue1(i, j); });
        std::vector<double> sums(p.size());
        std::vector<SmallShare> shares(p.size());
        const SymmetricRun run{n,           A,     shares.data(),    base.data(),
                               sums.data(), 1 - r, MinFrequencyUsed, MinFrequency,
                               GenPerPoint, small};
        switch (n) {
        case 2:
            symmetricGenerations<2>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        case 3:
            symmetricGenerations<3>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        case 4:
            symmetricGenerations<4>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        case 5:
            symmetricGenerations<5>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        case 6:
            symmetricGenerations<6>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        default:
            symmetricGenerations<0>(run, p.data(), w.data(), startGen, endGen, Frequency1);
            break;
        }
    });
}

void GameCore::CalculateAsymmetricGenerations(Array<double>& init1, Array<double>& init2, int32_t startGen,
                                              int32_t endGen)
{
    guarded(QStringLiteral("CalculateAsymmetricGenerations"), [&] {
        const int n = StrategyCount;
        Frequency1.resize(PlotPoints + 1, n);
        Frequency2.resize(PlotPoints + 1, n);
        const size_t size = size_t(std::max(n, 0));
        std::vector<double> p1(size), p2(size), q(size), t(size);
        const int32_t startRow = RowOfGeneration(startGen);
        for (int i = 0; i < n; ++i) {
            p1[size_t(i)] = init1(i);
            p2[size_t(i)] = init2(i);
            Frequency1(startRow, i) = p1[size_t(i)];
            Frequency2(startRow, i) = p2[size_t(i)];
        }
        if (endGen <= startGen)
            return;
        if (GenPerPoint < 1)
            throw OutOfBoundsError();

        // Fitness of every encounter, once per run: own payoff plus r times
        // the partner's payoff in the same encounter.
        const double r = Related ? Relatedness : 0.0;
        std::vector<double> fitness;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                fitness.push_back((Baseline + MatrixValue1(i, j)) + r * MatrixValue2(j, i));
                fitness.push_back((Baseline + MatrixValue2(i, j)) + r * MatrixValue1(j, i));
            }
        if (MinFrequencyUsed)
            fitness.push_back(granulationFactor(MinFrequency));
        const SmallFrequency small = smallFrequency(fitness);
        const Factors W1(n, [&](int i, int j) { return fitness[size_t(2 * (i * n + j))]; });
        const Factors W2(n, [&](int i, int j) { return fitness[size_t(2 * (i * n + j) + 1)]; });
        std::vector<double> sums(size);
        std::vector<SmallShare> shares1(size), shares2(size);
        const AsymmetricRun run{n,
                                W1,
                                W2,
                                shares1.data(),
                                shares2.data(),
                                sums.data(),
                                MinFrequencyUsed,
                                MinFrequency,
                                GenPerPoint,
                                small};
        double* a = p1.data();
        double* b = p2.data();
        switch (n) {
        case 2:
            asymmetricGenerations<2>(run, a, b, q.data(), t.data(), startGen, endGen, Frequency1, Frequency2);
            break;
        case 3:
            asymmetricGenerations<3>(run, a, b, q.data(), t.data(), startGen, endGen, Frequency1, Frequency2);
            break;
        default:
            asymmetricGenerations<0>(run, a, b, q.data(), t.data(), startGen, endGen, Frequency1, Frequency2);
            break;
        }
    });
}

void GameCore::CalculateGranulation(Array<double>& v, double unit)
{
    granulate(v.values().data(), v.size(), unit);
}

// ---- Mutation -----------------------------------------------------------------

QList<MutationMenuItem> GameCore::MutationMenuBuild(int32_t gen)
{
    QList<MutationMenuItem> items;
    guarded(QStringLiteral("MutationMenuBuild"), [&] {
        const int32_t g = std::max(2, gen - gen % 2);
        const int32_t k = RowOfGeneration(g);
        MutationMenuInfo.clear();
        const auto add = [&](const QString& text, const QString& command) {
            items.append({text, command, false});
            MutationMenuInfo.insert(text, command);
        };
        if (Mutation.Use) {
            add(QStringLiteral("Reset"), QStringLiteral("reset/0/0/0"));
            if (Mutation.Gen <= g)
                return;
            items.append({QString(), QString(), true});
        }
        const int n = StrategyCount;
        const auto offer = [&](const char* textTemplate, const char* action, auto wanted) {
            for (int r = 0; r < RoleCount; ++r)
                for (int s = 0; s < n; ++s) {
                    const double f = r == 0 ? Frequency1(k, s) : Frequency2(k, s);
                    if (wanted(f))
                        add(Globals::MakeStr(QLatin1String(textTemplate), {MakeStrategyLabel(r, s, true)}),
                            QLatin1String(action) + number(g) + u'/' + number(s) + u'/' + number(r));
                }
        };
        offer("Introduce %1", "add/", [](double f) { return f < 0.001; });
        offer("Remove %1", "kill/", [](double f) { return f > 0.0001; });
    });
    return items;
}

void GameCore::MutationHandle(const QString& command)
{
    guarded(QStringLiteral("MutationHandle"), [&] {
        const QStringList fields = command.split(u'/');
        const auto field = [&](int k) { return k < fields.size() ? fields.at(k) : QString(); };
        const QString action = field(0);
        Mutation.Gen = toInt32(textToNumber(field(1)));
        Mutation.Strategy = toInt32(textToNumber(field(2)));
        Mutation.Role = toInt32(textToNumber(field(3)));

        QString label = MakeStrategyLabel(Mutation.Role, Mutation.Strategy, true);
        label = label.left(1).toUpper() + label.mid(1);

        if (textEquals(action, QStringLiteral("add"))) {
            Mutation.Info = Globals::MakeStr(QStringLiteral("%1 introduced at generation %2"),
                                             {label, number(Mutation.Gen)});
            Mutation.Use = true;
            Mutation.NewFreq = 0.001;
        } else if (textEquals(action, QStringLiteral("kill"))) {
            Mutation.Info = Globals::MakeStr(QStringLiteral("%1 removed at generation %2"),
                                             {label, number(Mutation.Gen)});
            Mutation.Use = true;
            Mutation.NewFreq = 0.0;
        } else {
            // "reset", and anything that is no known action.
            Mutation.Use = false;
            Mutation.Gen = -1;
        }
        PlotSetMutation(Mutation.Gen, Mutation.Role);
        PlotUpdate(QString(), 0);
        SetDirtyFlag(true);
    });
}

// ---- Recalculation and the changed mark -----------------------------------------

void GameCore::PlotUpdate(const QString& reason, int32_t startGen)
{
    if (SuppressUpdate)
        return;
    if (!reason.isEmpty())
        CalculateMatrices(reason);
    if (RoleCount < 2)
        CalculateSymmetric(startGen);
    else
        CalculateAsymmetric(startGen);
    PlotRepaint();
}

bool GameCore::FrequenciesShort() const
{
    const auto isShort = [&](const Array2D<double>& t) {
        return t.columns() < StrategyCount || t.rows() < PlotPoints + 1;
    };
    return isShort(Frequency1) || (RoleCount == 2 && isShort(Frequency2));
}

void GameCore::RecalculateFrequencies()
{
    // Each step reports its own failure; the caller goes on with what stands.
    CalculateMatrices(QStringLiteral("*"));
    if (RoleCount < 2)
        CalculateSymmetric(0);
    else
        CalculateAsymmetric(0);
}

void GameCore::SetDirtyFlag(bool flag)
{
    guarded(QStringLiteral("SetDirtyFlag"), [&] {
        if (SuppressUpdate)
            return;
        // A read-only file keeps the mark too, so closing still asks: its Save
        // becomes Save As.
        Dirty = flag;
        ShowModifiedMark(flag);
    });
}

bool GameCore::GameFileWriteable() const
{
    if (GameFile.isEmpty())
        return true;
    const QFileInfo info(GameFile);
    return !info.exists() || info.isWritable();
}

// ---- Labels -------------------------------------------------------------------

QString GameCore::MakeStrategyLabel(int32_t role, int32_t strategy, bool withRole) const
{
    QString label = role < 1 ? StrategyName1(strategy) : StrategyName2(strategy);
    if (label.isEmpty())
        label = Globals::MakeStr(QStringLiteral("Strategy %1"), {number(strategy + 1)});
    if (withRole && RoleCount >= 2)
        label += u' ' + MakeRoleLabel(role);
    return label;
}

QString GameCore::MakeRoleLabel(int32_t role) const
{
    if (RoleCount < 1 || RoleName(role).isEmpty())
        return Globals::MakeStr(QStringLiteral("Role %1"), {number(role + 1)});
    return RoleName(role);
}

void GameCore::SetProportionGroupCaptions()
{
    if (RoleCount < 2) {
        SetProportionGroupCaption(0, QStringLiteral("Initial Proportions"));
        return;
    }
    for (int r = 0; r <= 1; ++r)
        SetProportionGroupCaption(
            r, Globals::MakeStr(QStringLiteral("Initial Proportions (%1)"), {MakeRoleLabel(r)}));
}
