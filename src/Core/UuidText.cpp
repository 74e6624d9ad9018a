#include "Core/UuidText.h"

#include "Core/Ascii.h"

#include <QByteArrayView>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>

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

std::vector<QUuid> ascendingRandomUuids(std::size_t count)
{
    std::vector<QUuid> uuids;
    uuids.reserve(count);
    // The system's random bytes a block at a time: one call each, not one per
    // identifier.
    constexpr std::size_t perBlock = 4096;
    std::array<quint32, perBlock * 4> random{};
    while (uuids.size() < count) {
        const std::size_t block = std::min(perBlock, count - uuids.size());
        QRandomGenerator::system()->fillRange(random.data(), qsizetype(block * 4));
        for (std::size_t i = 0; i < block; ++i) {
            std::array<char, 16> bytes{};
            std::memcpy(bytes.data(), &random[i * 4], bytes.size());
            bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
            bytes[8] = char((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
            uuids.push_back(QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
        }
    }
    // The order of the bytes, and so of the text (QUuid's own order first
    // asks each for its variant).
    std::sort(uuids.begin(), uuids.end(), [](const QUuid &a, const QUuid &b) {
        if (a.data1 != b.data1)
            return a.data1 < b.data1;
        if (a.data2 != b.data2)
            return a.data2 < b.data2;
        if (a.data3 != b.data3)
            return a.data3 < b.data3;
        return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
    });
    return uuids;
}

} // namespace quorin
