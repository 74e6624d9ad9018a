#include "Domain/Interpretation/NativeInterpretation.h"

#include "RepeatedText.h"

#include <benchmark/benchmark.h>

#include <QString>

using quorin::nativeInterpretation;

namespace {

constexpr qsizetype longLength = 400000;

void runInterpreter(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nativeInterpretation(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}

void BM_ShortColour(benchmark::State &state)
{
    runInterpreter(state, QStringLiteral("#FF8800"));
}
BENCHMARK(BM_ShortColour);

void BM_ShortColourFunction(benchmark::State &state)
{
    runInterpreter(state, QStringLiteral("hsla(120, 100%, 50%, 0.5)"));
}
BENCHMARK(BM_ShortColourFunction);

void BM_ShortCoordinates(benchmark::State &state)
{
    runInterpreter(state, QStringLiteral(" 40.7128, -74.0060 "));
}
BENCHMARK(BM_ShortCoordinates);

// 400,000 bytes of ASCII prose with a comma in every sentence: neither.
void BM_LongProse(benchmark::State &state)
{
    runInterpreter(state,
                   repeatedTo(QStringLiteral("The quick brown fox, as usual, jumps over the lazy dog. "), longLength));
}
BENCHMARK(BM_LongProse)->Unit(benchmark::kMicrosecond);

// 400,000 bytes with a single comma, so both sides are read as numbers.
void BM_LongTextOneComma(benchmark::State &state)
{
    QString text = repeatedTo(QStringLiteral("12345 67890 "), longLength);
    text[longLength / 2] = u',';
    runInterpreter(state, text);
}
BENCHMARK(BM_LongTextOneComma)->Unit(benchmark::kMicrosecond);

// 400,000 bytes behind a colour prefix: the colour reader runs and fails.
void BM_LongTextWithColourPrefix(benchmark::State &state)
{
    runInterpreter(state, QStringLiteral("#") + repeatedTo(QStringLiteral("abcdef "), longLength - 1));
}
BENCHMARK(BM_LongTextWithColourPrefix)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
