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

// Long texts are run at 100,000 and 400,000 bytes, to show the work grows
// linearly with the length.

// ASCII prose with commas in every sentence: neither. The comma search stops
// at the second comma.
void BM_LongProse(benchmark::State &state)
{
    runInterpreter(
        state, repeatedTo(QStringLiteral("The quick brown fox, as usual, jumps over the lazy dog. "), state.range(0)));
}
BENCHMARK(BM_LongProse)->Arg(100000)->Arg(longLength)->Unit(benchmark::kMicrosecond);

// ASCII prose without a comma: the whole text is searched for one.
void BM_LongProseWithoutComma(benchmark::State &state)
{
    runInterpreter(state, repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog. "), state.range(0)));
}
BENCHMARK(BM_LongProseWithoutComma)->Arg(100000)->Arg(longLength)->Unit(benchmark::kMicrosecond);

// A single comma in the middle, so both sides are read as numbers.
void BM_LongTextOneComma(benchmark::State &state)
{
    QString text = repeatedTo(QStringLiteral("12345 67890 "), state.range(0));
    text[state.range(0) / 2] = u',';
    runInterpreter(state, text);
}
BENCHMARK(BM_LongTextOneComma)->Arg(100000)->Arg(longLength)->Unit(benchmark::kMicrosecond);

// Behind a colour prefix: the colour reader runs and fails first.
void BM_LongTextWithColourPrefix(benchmark::State &state)
{
    runInterpreter(state, QStringLiteral("#") + repeatedTo(QStringLiteral("abcdef "), state.range(0) - 1));
}
BENCHMARK(BM_LongTextWithColourPrefix)->Arg(100000)->Arg(longLength)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
