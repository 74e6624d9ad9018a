/*
 * Implements the paste-time text rewrites. applyTransform sends each TextTransform to a
 * case-mapping, white-space, encoding, JSON, digest or colour helper, and returns nothing only
 * where a helper refuses the input. transformedRepresentations finds the first plain-text
 * representation, decodes its bytes as strict UTF-8, applies the transform and writes the UTF-8
 * result into a copy of the list. Any failure along the way returns the input list unchanged. The
 * helpers keep no state between calls.
 */
#include "Domain/TextTransform.h"

#include "Core/CaseMapping.h"
#include "Core/Graphemes.h"
#include "Core/PercentEncoding.h"
#include "Core/Sha256Digest.h"
#include "Core/Utf8.h"
#include "Domain/CaseStyles.h"
#include "Domain/Interpretation/DisplayColor.h"
#include "Domain/JsonReformatting.h"
#include "Domain/PasteboardTypeID.h"

#include <QCryptographicHash>

namespace quorin {

namespace {

bool isLineBreak(char16_t c)
{
    // Line feed, vertical tab, form feed and carriage return (0x0A to 0x0D), plus next line, line
    // separator and paragraph separator.
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Removes the last user-perceived character when it is a line break ("\r\n"
// counts as one).
QString strippingTrailingNewline(QStringView text)
{
    if (text.isEmpty())
        return QString();
    // Finds where the last user-perceived character starts. A final ASCII character other than the
    // "\r\n" pair is a single code unit, so only a non-ASCII or low-surrogate ending needs the
    // grapheme search. Example: "x\r\n" gives lastStart 1, where the character is '\r', so the
    // result is "x" and not "x\r".
    qsizetype lastStart = text.size() - 1;
    if (text.endsWith(u"\r\n")) {
        lastStart = text.size() - 2;
    } else if (text.back().unicode() >= 0x80 || text.back().isLowSurrogate()) {
        lastStart = graphemeBoundaryAtOrBefore(text, text.size() - 1);
    }
    // Only a line break that starts the final character is removed; any other ending returns the
    // text unchanged.
    if (lastStart < 0 || !isLineBreak(text[lastStart].unicode()))
        return text.toString();
    return text.first(lastStart).toString();
}

std::optional<QString> base64Decoded(QStringView text)
{
    // Base64 is ASCII-only, so any code unit at or above 0x80 refuses the input before the text is
    // converted to bytes.
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    // AbortOnBase64DecodingErrors makes any character outside the alphabet fail instead of being
    // skipped. The decoded bytes must then be valid UTF-8, so binary payloads give nothing.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decodeUtf8Strict(*decoded);
}

// RFC 3986 query characters that stay as they are: the unreserved ones
// (letters, digits, "-", ".", "_", "~"), the sub-delimiters, ":", "@", "/", "?".
QString percentEncodedForQuery(QStringView text)
{
    // Every other byte of the UTF-8 form is written as %XX, including space, "#", "%" and
    // non-ASCII bytes. For example, "a b" becomes "a%20b" and "é" becomes "%C3%A9", while "&" and
    // "=" stay as they are.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!$&'()*+,;=:@/?")));
}

QString digestHex(QStringView text, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}

// The colour in `text` in the notation of a colour transform.
std::optional<QString> colorText(QStringView text, TextTransform transform)
{
    const std::optional<DisplayColor> color = parseDisplayColor(text);
    if (!color)
        return std::nullopt;
    // Only the three colour transforms reach this function, so anything that is neither hex nor
    // RGB is HSL.
    if (transform == TextTransform::colorToHex)
        return color->hexString();
    if (transform == TextTransform::colorToRGB)
        return color->rgbString();
    return color->hslString();
}

} // namespace

std::optional<QString> applyTransform(TextTransform transform, QStringView text)
{
    switch (transform) {
    case TextTransform::uppercase:
        return uppercasedFull(text);
    case TextTransform::lowercase:
        return lowercasedFull(text);
    case TextTransform::titlecase:
        return titlecased(text);
    case TextTransform::camelCase:
        return camelCased(text);
    case TextTransform::snakeCase:
        return snakeCased(text);
    case TextTransform::kebabCase:
        return kebabCased(text);
    case TextTransform::trimmed:
        // QChar::isSpace: space separators, line and paragraph separators,
        // tab, line feed, vertical tab, form feed, carriage return, next line.
        return text.trimmed().toString();
    case TextTransform::collapseWhitespace:
        // simplified() also trims both ends, as well as reducing each inner run of white space to
        // one space.
        return text.toString().simplified();
    case TextTransform::stripTrailingNewline:
        return strippingTrailingNewline(text);
    case TextTransform::base64Encode:
        return QString::fromLatin1(text.toUtf8().toBase64());
    case TextTransform::base64Decode:
        return base64Decoded(text);
    case TextTransform::urlEncode:
        return percentEncodedForQuery(text);
    case TextTransform::urlDecode:
        return percentDecodedText(text);
    case TextTransform::jsonPretty:
        return reformatJson(text, JsonWriter::Layout::indented);
    case TextTransform::jsonMinify:
        return reformatJson(text, JsonWriter::Layout::compact);
    case TextTransform::md5:
        return digestHex(text, QCryptographicHash::Md5);
    case TextTransform::sha1:
        return digestHex(text, QCryptographicHash::Sha1);
    case TextTransform::sha256:
        // SHA-256 goes through its own digest helper, while MD5 and SHA-1 go through
        // QCryptographicHash. All three hash the UTF-8 bytes.
        return Sha256Digest::hex(text.toUtf8());
    case TextTransform::colorToHex:
    case TextTransform::colorToRGB:
    case TextTransform::colorToHSL:
        return colorText(text, transform);
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside the
    // enumeration.
    return std::nullopt;
}

QList<RawRepresentation> transformedRepresentations(const QList<RawRepresentation> &representations,
                                                    TextTransform transform)
{
    // Only the first plain-text representation is considered. The loop returns at its first match,
    // whether or not the rewrite succeeds, so a later plain-text entry is never tried.
    for (qsizetype i = 0; i < representations.size(); ++i) {
        if (representations[i].uti != PasteboardTypeID::plainText)
            continue;
        const std::optional<QString> text = decodeUtf8Strict(representations[i].data);
        if (!text)
            return representations;
        const std::optional<QString> result = applyTransform(transform, *text);
        if (!result)
            return representations;
        // Works on a copy and replaces only that entry's data. Its type identifier and every other
        // representation keep their values.
        QList<RawRepresentation> rewritten = representations;
        rewritten[i].data = result->toUtf8();
        return rewritten;
    }
    return representations;
}

} // namespace quorin
