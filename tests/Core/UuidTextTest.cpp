#include "Core/UuidText.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quorin {
namespace {

// However many are asked for (one takes the whole range, a count that does
// not divide it leaves a remainder), the identifiers are version 4 UUIDs of
// RFC 4122's variant, their texts strictly ascending, and a second call
// gives others.
TEST(UuidText, AscendingRandomUuidsAreOrderedVersion4AndFresh)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3),
                                    std::size_t(1000), std::size_t(100003)}) {
        const std::vector<QUuid> uuids = ascendingRandomUuids(count);
        ASSERT_EQ(uuids.size(), count);
        QSet<QString> texts;
        QString before;
        for (const QUuid &uuid : uuids) {
            const std::array<char, 37> bytes = uuidTextLowerBytes(uuid);
            const QString text = QString::fromLatin1(bytes.data());
            ASSERT_EQ(text, uuidTextLower(uuid)) << count;
            ASSERT_EQ(uuid.version(), QUuid::Random) << text.toStdString();
            ASSERT_EQ(uuid.variant(), QUuid::DCE) << text.toStdString();
            ASSERT_LT(before, text) << count;
            before = text;
            texts.insert(text);
        }
        for (const QUuid &uuid : ascendingRandomUuids(count))
            EXPECT_FALSE(texts.contains(uuidTextLower(uuid))) << count;
    }
}

} // namespace
} // namespace quorin
