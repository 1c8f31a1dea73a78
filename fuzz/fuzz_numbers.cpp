// Reads any text as a number and writes it back: the reader must never
// fail, a finite value must survive the round trip, and the pattern
// formatter must cope with any pattern.

#include "Numbers.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_numbers: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fail loudly rather than fuzz functions that read nothing.
    require(textToNumber(QStringLiteral(" 1.5e1x")) == 15, "the reader reads nothing");
    require(formatPattern(2.5, QStringLiteral("0")) == QLatin1String("3"), "the formatter formats nothing");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the number, the rest a pattern.
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString text = newline < 0 ? input : input.left(newline);
    const QString pattern = newline < 0 ? QStringLiteral("-###,##0.00##%") : input.mid(newline + 1).left(64);

    const double value = textToNumber(text);
    require(!std::isnan(value), "a text read as NaN");
    if (std::isfinite(value)) {
        require(textToNumber(numberToText(value)) == value, "numberToText does not read back");
        const double plain = textToNumber(numberToPlainText(value));
        require(plain == value || std::fabs(plain - value) <= std::fabs(value) * 1e-14,
                "numberToPlainText drifts");
    }
    (void)formatPattern(value, pattern);
    (void)toInt32(value);
    return 0;
}
