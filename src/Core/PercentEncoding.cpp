/*
 * Checks and decodes strict percent escapes. The check and the byte decoder both jump from one "%"
 * to the next with indexOf. The text decoder encodes to UTF-8 and decodes only when a "%" is
 * present, and then requires the decoded bytes to be valid UTF-8.
 */
#include "Core/PercentEncoding.h"

#include "Core/Ascii.h"
#include "Core/Utf8.h"

namespace quorin {

bool hasValidPercentEscapes(QStringView text)
{
    // The search resumes after the two digits. The test i + 2 >= size catches a "%" in either of
    // the last two places: "a%4" has size 3 and i = 1, and 3 >= 3 fails it.
    for (qsizetype i = text.indexOf(u'%'); i >= 0; i = text.indexOf(u'%', i + 3)) {
        if (i + 2 >= text.size() || asciiHexDigitValue(text[i + 1].unicode()) < 0
            || asciiHexDigitValue(text[i + 2].unicode()) < 0)
            return false;
    }
    return true;
}

std::optional<QByteArray> percentDecoded(QByteArrayView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    qsizetype runStart = 0;
    // runStart marks the first byte not yet copied. Each escape appends the plain run before it,
    // then the decoded byte; for "a%41b" that is "a", byte 0x41, then the tail "b" after the loop.
    for (qsizetype i = encoded.indexOf('%'); i >= 0; i = encoded.indexOf('%', runStart)) {
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = asciiHexDigitValue(char16_t(uchar(encoded[i + 1])));
        const int low = asciiHexDigitValue(char16_t(uchar(encoded[i + 2])));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += encoded.sliced(runStart, i - runStart);
        bytes += char(high << 4 | low);
        runStart = i + 3;
    }
    bytes += encoded.sliced(runStart);
    return bytes;
}

std::optional<QString> percentDecodedText(QStringView text)
{
    // Text without a "%" is returned unchanged, without the UTF-8 round trip.
    if (!text.contains(u'%'))
        return text.toString();
    const std::optional<QByteArray> bytes = percentDecoded(text.toUtf8());
    if (!bytes)
        return std::nullopt;
    return decodeUtf8Strict(*bytes);
}

} // namespace quorin
