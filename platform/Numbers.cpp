/*
 * Converts doubles to clamped integers, and to and from text, without the user's locale.
 * formatPattern reads the pattern into tokens, works out the whole and fraction digits of the
 * magnitude, then walks the tokens to put digits, sign and percent sign in place. The other
 * conversions build on std::to_chars and std::from_chars, with the numeric prefix scanned by hand.
 */
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {
// Truncation toward zero; NaN is 0 and values beyond the type's range clamp.
template <typename Int>
Int truncateClamped(double value)
{
    if (std::isnan(value))
        return 0;
    // The type's largest value plus one, exact as a double (a power of two).
    const double limit = -double(std::numeric_limits<Int>::min());
    // Casting an out-of-range double to an integer is undefined in C++, so both ends are checked
    // first. For int32 the upper test is value >= 2147483647: 3e9 gives 2147483647, -3e9 gives
    // -2147483648, and -2.7 truncates to -2.
    if (value >= limit - 1.0)
        return std::numeric_limits<Int>::max();
    if (value <= -limit)
        return std::numeric_limits<Int>::min();
    return Int(value);
}
} // namespace

int32_t toInt32(double value) { return truncateClamped<int32_t>(value); }

int64_t toInt64(double value) { return truncateClamped<int64_t>(value); }

namespace {

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QString::fromLatin1(kNaNText);
    return QString::fromLatin1(value > 0 ? kInfText : kMinusInfText);
}

struct PatternToken {
    enum Kind { Literal, IntDigit, FracDigit, Point, Minus, Percent, Comma } kind;
    QChar ch;
};

// A pattern read once: its tokens and what they ask of the number.
struct ParsedPattern {
    std::vector<PatternToken> tokens;
    bool percent = false;
    bool hasMinus = false;
    bool thousands = false;
    // Count of digit placeholders after the point; the number is rounded to this many decimals.
    int fracDigits = 0;
    // Position of the last 0 after the point: with ".#0#" it is 2, so 1.5 shows as "1.50" and a
    // third decimal only when nonzero.
    int fracRequired = 0;
    int intRequired = 0;
};

ParsedPattern parsePattern(const QString& pattern)
{
    ParsedPattern p;
    auto& tokens = p.tokens;
    bool afterPoint = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\') {
            if (i + 1 < pattern.size())
                tokens.push_back({PatternToken::Literal, pattern.at(++i)});
        } else if (c == u'#' || c == u'0') {
            tokens.push_back({afterPoint ? PatternToken::FracDigit : PatternToken::IntDigit, c});
            if (afterPoint) {
                ++p.fracDigits;
                if (c == u'0')
                    p.fracRequired = p.fracDigits;
            } else if (c == u'0') {
                ++p.intRequired;
            }
        } else if (c == u'.' && !afterPoint) {
            // Only the first point counts; a later one, like a comma after the point, falls
            // through to a literal.
            afterPoint = true;
            tokens.push_back({PatternToken::Point, c});
        } else if (c == u'-') {
            p.hasMinus = true;
            tokens.push_back({PatternToken::Minus, c});
        } else if (c == u'%') {
            p.percent = true;
            tokens.push_back({PatternToken::Percent, c});
        } else if (c == u',' && !afterPoint) {
            p.thousands = true;
            tokens.push_back({PatternToken::Comma, c});
        } else {
            tokens.push_back({PatternToken::Literal, c});
        }
    }

    return p;
}

// The whole and fraction digits of |value| as the pattern shows them.
void patternDigits(double value, const ParsedPattern& p, QString& intText, QString& fracText)
{
    if (!std::isfinite(value)) {
        intText = nonFiniteText(std::fabs(value));
    } else {
        // QString::number rounds the exact binary value, ties away from zero.
        const QString digits = QString::number(std::fabs(value), 'f', p.fracDigits);
        const int point = digits.indexOf(u'.');
        intText = point < 0 ? digits : digits.left(point);
        fracText = point < 0 ? QString() : digits.mid(point + 1);
        // Trailing zeros go only down to fracRequired; a whole zero goes when no 0 placeholder
        // asks for it, so 0.5 with "#.##" gives ".5".
        while (fracText.size() > p.fracRequired && fracText.endsWith(u'0'))
            fracText.chop(1);
        if (intText == u"0" && p.intRequired == 0)
            intText.clear();
        while (intText.size() < p.intRequired)
            intText.prepend(u'0');
        // Example: 1234567 becomes 1234,567 and then 1,234,567, the commas counted from the right.
        if (p.thousands)
            for (int at = intText.size() - 3; at > 0; at -= 3)
                intText.insert(at, u',');
    }
}

// The pattern's tokens with the digits and sign put in.
QString fillPattern(const ParsedPattern& p, bool negative, const QString& intText, const QString& fracText)
{
    QString out;
    bool intDone = false;
    bool fracDone = false;
    // The whole part, with its minus sign when the pattern has no '-' of its own, is written once:
    // at the first whole digit, point or percent token, or at the end when the pattern has none.
    const auto emitInt = [&] {
        if (intDone)
            return;
        intDone = true;
        if (negative && !p.hasMinus)
            out += u'-';
        out += intText;
    };
    for (const PatternToken& t : p.tokens) {
        switch (t.kind) {
        case PatternToken::Literal:
            out += t.ch;
            break;
        case PatternToken::IntDigit:
            emitInt();
            break;
        case PatternToken::Point:
            emitInt();
            if (!fracText.isEmpty())
                out += u'.';
            break;
        case PatternToken::FracDigit:
            if (!fracDone) {
                fracDone = true;
                out += fracText;
            }
            break;
        case PatternToken::Minus:
            if (negative)
                out += u'-';
            break;
        case PatternToken::Percent:
            emitInt();
            out += u'%';
            break;
        // Separators are already in intText, so the token writes nothing.
        case PatternToken::Comma:
            break;
        }
    }
    emitInt();
    return out;
}

} // namespace

QString formatPattern(double value, const QString& pattern)
{
    const ParsedPattern p = parsePattern(pattern);
    // Scaled before rounding so the decimals apply to the percentage. Example: -0.125 with "0.0#%"
    // becomes -12.5, digits "12" and "50", the fraction trimmed to "5", filled as "-12.5%".
    if (p.percent)
        value *= 100.0;
    const bool negative = value < 0;
    QString intText;
    QString fracText;
    patternDigits(value, p, intText, fracText);
    return fillPattern(p, negative, intText, fracText);
}

QString numberToText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Whole values below 1e15 go through qint64 so they never take an exponent; 1e15 itself
    // reaches to_chars and comes out as "1e+15".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString numberToPlainText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Also turns -0 into "0", which the digit path below would give as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Significant digits and exponent from the shortest round-trip form,
    // limited to 15 digits so that binary noise (0.30000000000000004) goes.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    const size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    size_t digitsCount = 0;
    for (char c : mantissa)
        digitsCount += (c >= '0' && c <= '9');
    // Example: 0.30000000000000004 has 17 digits and is redone with 14 decimals as
    // 3.00000000000000e-01, whose digits trim to "3", written as "0.3".
    if (digitsCount > 15) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
        sci.assign(buffer, result.ptr);
    }
    const size_t ePos = sci.find('e');
    int exponent = 0;
    // std::from_chars takes no leading '+', so it is stepped over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exponent);
    std::string digits;
    const bool negative = sci[0] == '-';
    for (size_t i = 0; i < ePos; ++i)
        if (sci[i] >= '0' && sci[i] <= '9')
            digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    // Placed by the exponent: 1234.5 has digits 12345 and exponent 3, giving "1234.5"; 1.5e20
    // gives "15" and 19 zeros; a negative exponent puts zeros after "0.".
    if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

double textToNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    // The sign is taken here and applied at the end; the text handed to from_chars starts at the
    // first digit or point.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The longest prefix of the form digits[.digits][e[+-]digits].
    const char* start = p;
    const char* q = p;
    int digits = 0;
    while (q < end && *q >= '0' && *q <= '9')
        ++q, ++digits;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q, ++digits;
    }
    // A digit must stand on either side of the point: ".5" reads 0.5, while "." or "e5" reads 0.
    if (digits == 0)
        return 0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* r = q + 1;
        if (r < end && (*r == '+' || *r == '-'))
            ++r;
        // The exponent is taken only with a digit after it, so "2e+" reads as 2.
        if (r < end && *r >= '0' && *r <= '9') {
            while (r < end && *r >= '0' && *r <= '9')
                ++r;
            q = r;
        }
    }
    double value = 0;
    const auto result = std::from_chars(start, q, value);
    // On out_of_range from_chars leaves value unset, so it is chosen here: the whole digits
    // counted from the first nonzero one, plus the exponent, decide. "1e400" gives 1 + 400 > 0,
    // the largest double; "5e-400" gives 1 - 400, so 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: decide by the decimal magnitude of the text.
        const char* e = std::find_if(start, q, [](char c) { return c == 'e' || c == 'E'; });
        int exponent = 0;
        if (e < q)
            std::from_chars(e + 1 + (e[1] == '+'), q, exponent);
        const char* point = std::find(start, e, '.');
        const char* firstNonZero = std::find_if(start, point, [](char c) { return c != '0'; });
        const bool big = long(point - firstNonZero) + long(exponent) > 0;
        value = big ? std::numeric_limits<double>::max() : 0.0;
    }
    return negative ? -value : value;
}
