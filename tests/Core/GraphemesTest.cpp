#include "Core/Graphemes.h"

#include <gtest/gtest.h>

#include <QString>

namespace quorin {
namespace {

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("hello"), 5},
        {QStringLiteral("a\r\nb"), 3},
        {QStringLiteral("e\u0301"), 1},                                    // e + combining acute
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1},        // thumbs up + skin tone
        {QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1},        // flag
        {QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
}

TEST(Graphemes, PrefixLengthCoversWholeCharacters)
{
    const QString text = QStringLiteral("ae\u0301b");
    EXPECT_EQ(graphemePrefixLength(text, 0), 0);
    EXPECT_EQ(graphemePrefixLength(text, 1), 1);
    EXPECT_EQ(graphemePrefixLength(text, 2), 3);
    EXPECT_EQ(graphemePrefixLength(text, 10), 4);
    EXPECT_EQ(graphemePrefixLength(u"a\r\nb", 2), 3);
}

} // namespace
} // namespace quorin
