/*
 * Maps case with ICU's root-locale u_strToUpper and u_strToLower. All-ASCII text takes Qt's
 * toUpper and toLower instead. Capitalising splits off the first grapheme cluster. Title-casing
 * alternates runs of white space, copied as they are, with words that are each capitalised.
 */
#include "Core/CaseMapping.h"

#include "Core/Ascii.h"
#include "Core/Graphemes.h"

#include <unicode/ustring.h>

namespace quorin {

namespace {

using MapFunction = int32_t (*)(UChar *, int32_t, const UChar *, int32_t, const char *, UErrorCode *);

QString mapped(QStringView text, MapFunction map)
{
    if (text.isEmpty())
        return QString();
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, int32_t(text.size()),
                         "", &status);
    // The first buffer matches the input's length. When a mapping grows the text ("ß" to "SS"),
    // ICU reports the needed length, and the map is rerun into a buffer of exactly that size.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = map(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, int32_t(text.size()), "",
                     &status);
    }
    if (U_FAILURE(status))
        return text.toString();
    result.resize(length);
    return result;
}

} // namespace

QString uppercasedFull(QStringView text)
{
    if (isAscii(text))
        return text.toString().toUpper();
    return mapped(text, u_strToUpper);
}

QString lowercasedFull(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    return mapped(text, u_strToLower);
}

QString capitalized(QStringView word)
{
    // For an empty word the prefix length is 0, and both halves are empty.
    const qsizetype first = graphemePrefixLength(word, 1);
    return uppercasedFull(word.first(first)) + lowercasedFull(word.sliced(first));
}

QString titlecased(QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end].isSpace())
            ++end;
        result += text.sliced(i, end - i);
        i = end;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (end > i)
            result += capitalized(text.sliced(i, end - i));
        i = end;
    }
    return result;
}

} // namespace quorin
