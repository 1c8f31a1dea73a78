#pragma once
// Products and quotients with the processor's own result, bit for bit,
// subnormal results included, formed from normal numbers only. Many
// processors compute with a subnormal operand or result in microcode, a
// hundred times slower than usual; these keep a dying-out strategy cheap
// without changing what the plain arithmetic gives.

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace exact {

constexpr uint64_t kSign = uint64_t(1) << 63;
constexpr uint64_t kFraction = (uint64_t(1) << 52) - 1;
constexpr uint64_t kExponentOfOne = uint64_t(1023) << 52;

inline uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
inline double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

// The biased exponent: 0 for zeros and subnormal numbers, 2047 for
// infinities and NaN.
inline int exponentField(uint64_t b) { return int(b >> 52) & 0x7ff; }

// 2^e for -1022 <= e <= 1023.
inline double powerOfTwo(int e) { return fromBits(uint64_t(e + 1023) << 52); }

// A positive finite number as m x 2^k with m in [1, 2).
struct Scaled {
    double m;
    int k;
};

inline Scaled scaled(uint64_t magnitude)
{
    const int e = exponentField(magnitude);
    if (e != 0)
        return {fromBits((magnitude & kFraction) | kExponentOfOne), e - 1023};
    // A subnormal number is its fraction times 2^-1074; the fraction as a
    // double is exact and normal.
    const uint64_t whole = bitsOf(double(int64_t(magnitude)));
    return {fromBits((whole & kFraction) | kExponentOfOne), exponentField(whole) - 1023 - 1074};
}

// v rounded to a whole number, ties to even, where a is v rounded to
// double and 0 <= a <= 2^53. Rounding a to a whole number rounds v the same
// way unless a lies halfway between two: then tail(), the sign of v - a,
// decides.
template <class TailSign>
[[gnu::always_inline]] inline double roundedToWhole(double a, TailSign tail)
{
    constexpr double k2p52 = 0x1p52;
    double whole = a < k2p52 ? (a + k2p52) - k2p52 : a; // ties to even
    const double fraction = a - whole;
    if (std::fabs(fraction) == 0.5) [[unlikely]] {
        const double t = tail();
        if (fraction > 0 && t > 0)
            whole += 1;
        else if (fraction < 0 && t < 0)
            whole -= 1;
    }
    return whole;
}

// A whole number of units of 2^-1074, at most 2^53, as the double of that
// size with the given sign bit: below 2^-1021 the doubles are the whole
// multiples of 2^-1074, and the bits of such a double are that number.
inline double fromUnits(double units, uint64_t sign) { return fromBits(sign | uint64_t(int64_t(units))); }

// x * y: the plain product where no subnormal number can take part, else
// formed by scaling.
[[gnu::noinline]] inline double product(double x, double y)
{
    const uint64_t bx = bitsOf(x), by = bitsOf(y);
    const int ex = exponentField(bx), ey = exponentField(by);
    if (ex == 2047 || ey == 2047 || (bx << 1) == 0 || (by << 1) == 0
        || (ex != 0 && ey != 0 && ex + ey >= 1024))
        return x * y; // no subnormal factor, and a normal, zero, infinite or NaN product
    const uint64_t sign = (bx ^ by) & kSign;
    const Scaled a = scaled(bx & ~kSign), b = scaled(by & ~kSign);
    const double high = a.m * b.m; // in [1, 4]
    const int k = a.k + b.k;
    if (k >= -1022) // a subnormal factor, a normal product (k <= 0 then)
        return fromBits(bitsOf(high * powerOfTwo(k)) | sign);
    const int e = k + 1074; // the product in units of 2^-1074 is below 4 x 2^e
    if (e < -2)
        return fromBits(sign); // below half the smallest subnormal
    return fromUnits(roundedToWhole(high * powerOfTwo(e), [&] { return std::fma(a.m, b.m, -high); }), sign);
}

// x / y, as product.
[[gnu::noinline]] inline double quotient(double x, double y)
{
    const uint64_t bx = bitsOf(x), by = bitsOf(y);
    const int ex = exponentField(bx), ey = exponentField(by);
    if (ex == 2047 || ey == 2047 || (bx << 1) == 0 || (by << 1) == 0
        || (ex != 0 && ey != 0 && ex - ey >= -1021))
        return x / y; // no subnormal operand, and a normal, zero, infinite or NaN quotient
    const uint64_t sign = (bx ^ by) & kSign;
    const Scaled a = scaled(bx & ~kSign), b = scaled(by & ~kSign);
    const double high = a.m / b.m; // in [0.5, 2]
    const int k = a.k - b.k;
    if (k > 1023)
        return x / y; // huge over subnormal: rare enough to pay for
    if (k >= -1021)
        return fromBits(bitsOf(high * powerOfTwo(k)) | sign);
    const int e = k + 1074; // the quotient in units of 2^-1074 is below 2 x 2^e
    if (e < -1)
        return fromBits(sign);
    // The remainder is exact: what high left out, times b.m.
    return fromUnits(roundedToWhole(high * powerOfTwo(e), [&] { return std::fma(-high, b.m, a.m); }), sign);
}

// Whether b is the magnitude of a double in [2^-100, 2^40): a factor or
// divisor that keeps a subnormal number's product or quotient within easy
// reach.
inline bool modest(uint64_t b) { return b - (uint64_t(1023 - 100) << 52) < (uint64_t(140) << 52); }

// (x * y) / z, rounded after each operation. This is the new value of a
// strategy that rounding holds a few units of 2^-1074 above zero: a
// subnormal x of k units times a modest y is k y units rounded to a whole
// number m, and so is m over a modest z, while each stays below 2^52 units.
inline double productOver(double x, double y, double z)
{
    constexpr double k2p52 = 0x1p52;
    const uint64_t bx = bitsOf(x), by = bitsOf(y), bz = bitsOf(z);
    const uint64_t small = bx & ~kSign, factor = by & ~kSign, divisor = bz & ~kSign;
    if (small <= kFraction && modest(factor) && modest(divisor)) {
        const double k = double(int64_t(small)), size = fromBits(factor);
        const double units = k * size;
        if (units < k2p52) {
            const double m = roundedToWhole(units, [&] { return std::fma(k, size, -units); });
            const double over = fromBits(divisor);
            const double share = m / over;
            if (share < k2p52)
                return fromUnits(roundedToWhole(share, [&] { return std::fma(-share, over, m); }),
                                 (bx ^ by ^ bz) & kSign);
        }
    }
    return quotient(product(x, y), z);
}

// Whether s + x * y is s for certain: s is normal and finite and the product
// lies below half a unit in the last place of s, whatever its rounding.
inline bool negligibleProduct(double s, double x, double y)
{
    const int es = exponentField(bitsOf(s));
    const int ex = exponentField(bitsOf(x)), ey = exponentField(bitsOf(y));
    // |x y| < 2^(ex + ey - 2044), and half that unit is at least 2^(es - 1077).
    return es != 0 && es != 2047 && ex != 2047 && ey != 2047 && ex + ey < es + 967;
}

} // namespace exact
