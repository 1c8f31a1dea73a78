#pragma once
// Which frequencies are small, and the proof that leaving their terms out of
// a sum changed nothing. A dying strategy costs little this way: its terms
// are not formed at all while every sum that leaves them out provably equals
// the plain sum, to the last bit; where the proof fails, the generation runs
// term by term.

#include "ExactArithmetic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dynamics {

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
inline SmallFrequency smallFrequency(const std::vector<double>& factors)
{
    double smallest = 1.0;
    for (double x : factors) {
        const double size = std::fabs(x);
        if (size > 0 && size < smallest)
            smallest = size;
    }
    const double risky = 0x1p-1014 / smallest; // at most 2^60
    return {exact::bitsOf(std::max(risky, 0x1p-64)), exact::bitsOf(risky)};
}

// What granulating by unit multiplies a frequency with, for the bound of
// the risky ones: a frequency over a normal unit is a product with its
// inverse, and the whole number of units times the unit is at least the
// unit or 0. A subnormal unit takes part in every product.
inline double granulationFactor(double unit)
{
    return std::fpclassify(unit) == FP_SUBNORMAL ? unit : 1 / unit;
}

// The margin between the terms left out of a sum and every partial sum that
// leaves them out: 2^57 as an exponent. A term below 2^-55 of a normal sum
// lies below half a unit in its last place, so adding it changes nothing;
// the factor 4 more covers the rounding of the terms' sizes, of their sums
// and of the bound itself.
constexpr int kMarginExponent = 57;

// The small entries of a frequency vector: bit i for entry i, the risky
// ones among them, and a power of two above every one of them, times the
// margin, found from the bits: a normal number.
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
    // subnormal number of w significant bits; a small frequency lies below
    // 2^60, so this is at most 2^117.
    const int e = exact::exponentField(largest);
    const int exponent = e != 0 ? e - 1022 : int(std::bit_width(largest)) - 1074;
    entries.above = exact::powerOfTwo(exponent + kMarginExponent);
    return entries;
}

// The size that every nonzero partial sum, and the sum itself, must reach
// for the terms of small frequencies left out of it to change nothing: the
// margin times all those terms together, and at least the smallest normal
// double; 0 where every term is 0. The small frequencies lie below
// above / 2^kMarginExponent (see SmallEntries) and meet factors whose sizes
// add up to factorSizes, in n terms at most; a subnormal term may round up
// by a unit of 2^-1074. Where the size overflows or is not finite, a
// left-out term could be infinite or NaN: then no sum reaches it, and
// nothing is left out.
struct AbsorbingSize {
    double factorSizes = 0; // may be infinite or NaN
    double rounding = 0;    // of the terms, with the margin
    double least = 0;       // the smallest normal double, where a term can be nonzero

    AbsorbingSize() = default;
    AbsorbingSize(double sizes, int n)
        : factorSizes(sizes)
        , rounding(sizes == 0 ? 0 : n * (0x1p-1074 * double(uint64_t(1) << kMarginExponent)))
        , least(sizes == 0 ? 0 : std::numeric_limits<double>::min())
    {}
    // The size as bits.
    uint64_t operator()(double above) const
    {
        const double size = std::max(above * factorSizes + rounding, least);
        return size < std::numeric_limits<double>::infinity() ? exact::bitsOf(size) : ~uint64_t(0);
    }
};

// A sum in index order from 0.0 with the terms of small frequencies left
// out, and what proves that this changed nothing: its smallest nonzero
// partial sum. A left-out term that met a partial sum of at least the
// absorbing size changed nothing; one that met a zero partial sum is
// absorbed by the next nonzero one, so a sum that ends at zero proves
// nothing. Infinite and NaN sums lie above every finite size: no finite
// term changes them.
class SumWithoutSmall {
public:
    void add(double term)
    {
        sum_ = sum_ + term;
        least_ = std::min(least_, (exact::bitsOf(sum_) & ~exact::kSign) - 1); // a zero wraps to the top
    }
    double value() const { return sum_; }
    // absorbing: the bits of an AbsorbingSize.
    bool proven(uint64_t absorbing) const
    {
        return std::min(least_ + 1, exact::bitsOf(sum_) & ~exact::kSign) >= absorbing;
    }

private:
    double sum_ = 0.0;
    uint64_t least_ = ~uint64_t(0);
};

// The M sums over j below N of term(i, j), leaving out the terms of the
// entries whose bit is set in leftOut: a column at a time.
template <int N, int M, class Term>
[[gnu::always_inline]] inline std::array<SumWithoutSmall, M> sumsWithoutSmall(unsigned leftOut, Term term)
{
    std::array<SumWithoutSmall, M> sums;
    for (int j = 0; j < N; ++j) {
        if (leftOut >> j & 1)
            continue;
        for (int i = 0; i < M; ++i)
            sums[size_t(i)].add(term(i, j));
    }
    return sums;
}

// One such sum, of term(j).
template <int N, class Term>
[[gnu::always_inline]] inline SumWithoutSmall sumWithoutSmall(unsigned leftOut, Term term)
{
    return sumsWithoutSmall<N, 1>(leftOut, [&](int, int j) { return term(j); })[0];
}

} // namespace dynamics
