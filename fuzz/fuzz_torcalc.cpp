// Evaluates any text as a payoff formula. Formulas arrive from documents and
// the clipboard: the evaluator must never crash, hang, throw or run anything
// (runaway nesting too is a failing formula), and a formula without "#" must
// give the same value twice.

#include "TorCalc.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_torcalc: %s\n", what);
        std::abort();
    }
}

bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

Array<QString> names{"a", "b", "A", "x", "", "e"};
Array<double> values{2.0, -0.5, 1e-310, 3.0, 9.0, 7.0};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fail loudly rather than fuzz an evaluator that evaluates nothing.
    TorCalc calc;
    calc.bind(names, values);
    require(calc.Calculate(QStringLiteral("2a(b+1)")) == 2.0 && calc.Err == 0,
            "the evaluator evaluates nothing");
    calc.Calculate(QStringLiteral("q"));
    require(calc.Err != 0, "the evaluator accepts anything");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TorCalc calc;
    calc.bind(names, values);
    const double first = calc.Calculate(formula);
    if (calc.Err == 0 && !formula.contains(u'#')) {
        const double second = calc.Calculate(formula);
        require(calc.Err == 0 && sameValue(first, second), "the same formula gives another value");
    }
    return 0;
}
