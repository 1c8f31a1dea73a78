#pragma once
// Number rules used everywhere, independent of the user's locale.

#include <QString>
#include <cstdint>

// The one double-to-integer rule: truncation toward zero; NaN gives 0 and
// values outside the 32-bit range are clamped.
int32_t toInt32(double value);
int64_t toInt64(double value);

// Formats with a pattern of "#" (optional digit), "0" (required digit),
// "-" (minus sign, shown for negative numbers only), "," (thousands
// separator), "." (decimal point), "%" (percentage) and "\" (quotes the next
// character); any other character is copied. The decimal point is always ".".
// Rounding works on the exact binary value; exact ties go away from zero.
QString formatPattern(double value, const QString& pattern);

// Whole numbers below 1e15 in magnitude as integer digits, other finite
// values in the shortest form that reads back to the same double.
QString numberToText(double value);

// As numberToText, but never with an exponent (the numeric fields, whose key
// filter admits digits and "." only): at most 15 significant digits.
QString numberToPlainText(double value);

// Reads the longest numeric prefix after leading blanks; 0 when there is
// none. An overflow gives the largest finite double of that sign.
double textToNumber(const QString& text);

// Fixed texts of the values that have no digits.
inline constexpr const char* kNaNText = "NAN";
inline constexpr const char* kInfText = "INF";
inline constexpr const char* kMinusInfText = "-INF";
