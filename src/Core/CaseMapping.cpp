#include "Core/CaseMapping.h"

#include "Core/Ascii.h"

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

} // namespace quorin
