// Classification of large captures beside the floor it cannot beat: SHA-256
// of the same bytes plus decoding them as UTF-8.
#include "Core/Sha256Digest.h"
#include "Core/Utf8.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <random>

namespace {

using namespace quorin;

// textSize is 1 MiB (1,048,576 bytes), and imageSize is 10 MiB (10,485,760 bytes).
constexpr qsizetype textSize = 1 << 20;
constexpr qsizetype imageSize = 10 << 20;

// Prose in lines of words, repeated to `size` bytes.
QByteArray asciiText(qsizetype size)
{
    // The line is 79 ASCII bytes. Whole lines are appended until the text reaches at least `size`,
    // then left(size) trims it to exactly `size`. Cutting mid-line cannot split a character
    // because every byte is ASCII.
    const QByteArray line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.\n";
    QByteArray text;
    while (text.size() < size)
        text += line;
    return text.left(size);
}

// Latin with accents, Cyrillic, CJK, combining marks and emoji, cut at a
// character boundary near `size` bytes.
QByteArray mixedText(qsizetype size)
{
    const QByteArray line =
        QStringLiteral("Grüße aus Köln, привет мир, 你好世界 こんにちは, "
                       "e\u0301t\u00e9 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 ok\n")
            .toUtf8();
    QByteArray text;
    // A line is added only if it fits entirely, so the text never passes `size` and never ends
    // inside a multibyte character. It falls short of `size` by less than one line, which is why
    // callers report text.size() rather than textSize.
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}

QByteArray randomBytes(qsizetype size)
{
    // The fixed seed produces the same bytes on every run.
    std::mt19937_64 random(1);
    QByteArray bytes(size, Qt::Uninitialized);
    // Each step writes 8 bytes from one 64-bit draw. imageSize is a multiple of 8, so every byte
    // of the array is written.
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint64 value = random();
        memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// The representation list is built once, outside the timed loop, and each iteration classifies the
// same list. DoNotOptimize keeps the result alive so the call cannot be elided, and throughput is
// reported as `bytes` per iteration.
void classifyCapture(benchmark::State &state, const QList<RawRepresentation> &representations, qsizetype bytes)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(classify(representations));
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Both the digest and the decode are passed to DoNotOptimize, so each iteration pays for both full
// passes over the bytes.
void floor(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sha256Digest::hex(bytes));
        benchmark::DoNotOptimize(decodeUtf8Strict(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_Classify_AsciiText1MiB(benchmark::State &state)
{
    const QByteArray text = asciiText(textSize);
    // The capture is a single plain-text representation holding the whole text.
    classifyCapture(state, {{QString(PasteboardTypeID::plainText), text}}, text.size());
}
BENCHMARK(BM_Classify_AsciiText1MiB)->Unit(benchmark::kMillisecond);

void BM_Floor_AsciiText1MiB(benchmark::State &state)
{
    floor(state, asciiText(textSize));
}
BENCHMARK(BM_Floor_AsciiText1MiB)->Unit(benchmark::kMillisecond);

void BM_Classify_MixedText1MiB(benchmark::State &state)
{
    const QByteArray text = mixedText(textSize);
    classifyCapture(state, {{QString(PasteboardTypeID::plainText), text}}, text.size());
}
BENCHMARK(BM_Classify_MixedText1MiB)->Unit(benchmark::kMillisecond);

void BM_Floor_MixedText1MiB(benchmark::State &state)
{
    floor(state, mixedText(textSize));
}
BENCHMARK(BM_Floor_MixedText1MiB)->Unit(benchmark::kMillisecond);

void BM_Classify_Image10MiB(benchmark::State &state)
{
    const QByteArray image = randomBytes(imageSize);
    // The bytes are random rather than an encoded image; only the png type ID marks them as one.
    classifyCapture(state, {{QString(PasteboardTypeID::png), image}}, image.size());
}
BENCHMARK(BM_Classify_Image10MiB)->Unit(benchmark::kMillisecond);

void BM_Floor_Image10MiB(benchmark::State &state)
{
    floor(state, randomBytes(imageSize));
}
BENCHMARK(BM_Floor_Image10MiB)->Unit(benchmark::kMillisecond);

// Times the digest without the decode, which separates its share of the floor.
void BM_Sha256Only_Image10MiB(benchmark::State &state)
{
    const QByteArray image = randomBytes(imageSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256Digest::hex(image));
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_Sha256Only_Image10MiB)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
