#include "Core/UuidText.h"

#include "Core/Ascii.h"

namespace quorin {

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenSlot ? text[i] != u'-' : asciiHexDigitValue(text[i].unicode()) < 0)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // The all-zero UUID is a valid identifier; QUuid::fromString signals failure
    // with it too, so only trust a null result when the text really is zero.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

QString uuidTextUpper(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString uuidTextLower(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace quorin
