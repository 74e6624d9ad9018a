#pragma once

#include "Domain/RawRepresentation.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorin {

// The rewrites offered when pasting an item's text.
enum class TextTransform {
    uppercase,            // full Unicode upper case, independent of the locale
    lowercase,            // full Unicode lower case, independent of the locale
    titlecase,            // each word capitalised (words start after white space)
    camelCase,            // helloWorld
    snakeCase,            // hello_world
    kebabCase,            // hello-world
    trimmed,              // white space and line breaks removed at both ends
    collapseWhitespace,   // every run of white space one space, ends trimmed
    stripTrailingNewline, // one final line break removed
    base64Encode,         // standard Base64 of the UTF-8 bytes
    base64Decode,         // UTF-8 text of Base64-decoded bytes, or nothing
    urlEncode,            // percent-encoded for a URL query
    urlDecode,            // percent-decoded, or nothing
    jsonPretty,           // indented, keys sorted, or nothing
    jsonMinify,           // without whitespace, or nothing
    md5,                  // lower-case hexadecimal digests of the UTF-8 bytes
    sha1,
    sha256,
    colorToHex, // the colour as #RRGGBB(AA), or nothing
    colorToRGB, // the colour as rgb()/rgba(), or nothing
    colorToHSL, // the colour as hsl()/hsla(), or nothing
};

inline constexpr std::array<TextTransform, 21> allTextTransforms{
    TextTransform::uppercase,
    TextTransform::lowercase,
    TextTransform::titlecase,
    TextTransform::camelCase,
    TextTransform::snakeCase,
    TextTransform::kebabCase,
    TextTransform::trimmed,
    TextTransform::collapseWhitespace,
    TextTransform::stripTrailingNewline,
    TextTransform::base64Encode,
    TextTransform::base64Decode,
    TextTransform::urlEncode,
    TextTransform::urlDecode,
    TextTransform::jsonPretty,
    TextTransform::jsonMinify,
    TextTransform::md5,
    TextTransform::sha1,
    TextTransform::sha256,
    TextTransform::colorToHex,
    TextTransform::colorToRGB,
    TextTransform::colorToHSL,
};

inline size_t qHash(TextTransform transform, size_t seed = 0) noexcept
{
    return ::qHash(int(transform), seed);
}

// `text` rewritten by `transform`. Nothing only for the transforms that can
// refuse their input (Base64 and percent decoding, JSON, colours); every other
// transform yields text, possibly empty.
std::optional<QString> applyTransform(TextTransform transform, QStringView text);

// `representations` with the first plain-text representation rewritten by
// `transform`; unchanged when there is none, its bytes are not UTF-8 or the
// transform refuses the text. Every other representation stays as it is.
QList<RawRepresentation> transformedRepresentations(const QList<RawRepresentation> &representations,
                                                    TextTransform transform);

} // namespace quorin
