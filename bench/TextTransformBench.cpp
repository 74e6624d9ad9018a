/*
 * Benchmarks each text transform over a 100,000-character input chosen for it. inputFor builds an
 * input that the transform accepts; transformText checks that input once and then times
 * applyTransform on it. A namespace-scope initializer registers one benchmark per entry of
 * allTextTransforms, named through the names table indexed by the enum value.
 */
#include "Domain/TextTransform.h"

#include "RepeatedText.h"

#include <benchmark/benchmark.h>

#include <QString>

using quorin::TextTransform;

namespace {

// Every input is built to this length, so the results of different transforms compare per
// character.
constexpr qsizetype textLength = 100000;

// Mixed prose with identifiers, punctuation and non-ASCII letters.
QString prose()
{
    return repeatedTo(QString::fromUtf16(u"Straße parseHTML userID_value über Ça va, déjà vu!\t"
                                         u"hello-world 42 \u03a3\u03bf\u03c6\u03af\u03b1\n"),
                      textLength);
}

// A 100,000-character input that the transform accepts.
QString inputFor(TextTransform transform)
{
    // Transforms without a case here get the mixed prose.
    switch (transform) {
    case TextTransform::base64Decode: {
        // Base64 is 4 characters per 3 bytes.
        const QByteArray bytes = prose().toUtf8().left(textLength / 4 * 3);
        // 100000 / 4 * 3 = 75,000 bytes, which encode to 75,000 / 3 * 4 = 100,000 Base64
        // characters.
        return QString::fromLatin1(bytes.toBase64());
    }
    case TextTransform::urlDecode:
        // 40 characters, so that no escape is cut off at the end.
        return repeatedTo(QStringLiteral("caf%C3%A9%20cr%C3%A8me%26more+text%20ok "), textLength);
    case TextTransform::jsonPretty:
    case TextTransform::jsonMinify: {
        QString json = QStringLiteral("[");
        // Stopping 80 characters short leaves room for the last object and "null]", so the space
        // padding below never needs a negative count.
        for (int i = 0; json.size() < textLength - 80; ++i) {
            json +=
                QStringLiteral("{\"id\":%1,\"name\":\"item/%1\",\"tags\":[\"a\",\"b\"],\"ok\":true,\"v\":1.5},").arg(i);
        }
        // The "null" element absorbs the trailing comma of the last object.
        json += QStringLiteral("null]");
        return json + QString(textLength - json.size(), u' ');
    }
    case TextTransform::colorToHex:
    case TextTransform::colorToRGB:
    case TextTransform::colorToHSL: {
        const QString color = QStringLiteral("rgba(255, 136, 0, 0.5)");
        // The colour is 22 characters: (100000 - 22) / 2 = 49,989 spaces before it, and 100000 -
        // 22 - 49,989 = 49,989 newlines after it.
        const qsizetype padding = (textLength - color.size()) / 2;
        return QString(padding, u' ') + color + QString(textLength - color.size() - padding, u'\n');
    }
    default:
        return prose();
    }
}

void transformText(benchmark::State &state, TextTransform transform)
{
    const QString input = inputFor(transform);
    // Checked once before timing, so a refused input is reported instead of a failure path being
    // timed.
    if (!quorin::applyTransform(transform, input))
        state.SkipWithError("the transform refused its input");
    for (auto _ : state)
        benchmark::DoNotOptimize(quorin::applyTransform(transform, input));
    // Items are input characters, so the reported rate is characters per second.
    state.SetItemsProcessed(state.iterations() * input.size());
}

// Indexed by int(transform), so the order must follow the enum values.
const char *const names[] = {
    "uppercase",
    "lowercase",
    "titlecase",
    "camelCase",
    "snakeCase",
    "kebabCase",
    "trimmed",
    "collapseWhitespace",
    "stripTrailingNewline",
    "base64Encode",
    "base64Decode",
    "urlEncode",
    "urlDecode",
    "jsonPretty",
    "jsonMinify",
    "md5",
    "sha1",
    "sha256",
    "colorToHex",
    "colorToRGB",
    "colorToHSL",
};
static_assert(std::size(names) == quorin::allTextTransforms.size());

// Runs during static initialization, so every benchmark is registered before BENCHMARK_MAIN's main
// starts. Names look like "BM_Transform100k/base64Decode".
const bool registered = [] {
    for (const TextTransform transform : quorin::allTextTransforms) {
        benchmark::RegisterBenchmark((std::string("BM_Transform100k/") + names[int(transform)]).c_str(), transformText,
                                     transform)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
