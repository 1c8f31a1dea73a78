// The number texts that fill exports, labels and read-outs, and the text
// reader behind formula variables.

#include "Globals.h"
#include "Numbers.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// A thousand values from -6.85 up to about 6.836, spaced 0.0137 apart; the i·1e-7 term adds digits
// below that step.
std::vector<double> sampleValues()
{
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back((i - 500) * 0.0137 + i * 1e-7);
    return values;
}

void BM_FormatVal(benchmark::State& state)
{
    const auto values = sampleValues();
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(Globals::FormatVal(v));
    // One item is one number formatted, so the rate reads per value.
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FormatVal);

void BM_FormatFrequency(benchmark::State& state)
{
    const auto values = sampleValues();
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(Globals::FormatFrequency(v / 10));
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FormatFrequency);

void BM_NumberToText(benchmark::State& state)
{
    const auto values = sampleValues();
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(numberToText(v));
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_NumberToText);

void BM_TextToNumber(benchmark::State& state)
{
    std::vector<QString> texts;
    // The texts are made by numberToText outside the timed loop, so the reader is timed on exactly
    // what the writer produces.
    for (double v : sampleValues())
        texts.push_back(numberToText(v));
    for (auto _ : state)
        for (const QString& t : texts)
            benchmark::DoNotOptimize(textToNumber(t));
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_TextToNumber);

} // namespace

// BENCHMARK_MAIN supplies main, which takes the library's usual command-line flags.
BENCHMARK_MAIN();
