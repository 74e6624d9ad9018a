/*
 * Checks percent decoding, which turns each escape into its byte and fails on a truncated or
 * non-hex escape, and strict UTF-8 decoding, which fails on invalid, truncated or surrogate
 * sequences.
 */
#include "Core/PercentEncoding.h"
#include "Core/Utf8.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(PercentEncoding, DecodesOnlyWellFormedEscapes)
{
    // A literal '+' stays a plus rather than becoming a space, and hex digits may be upper or
    // lower case.
    EXPECT_EQ(percentDecoded("a%20b%2Bc+%e2%82%AC"), QByteArray("a b+c+\xe2\x82\xac"));
    EXPECT_EQ(percentDecoded(""), QByteArray());
    for (const char *bad : {"%", "a%2", "%zz", "%2g", "100%"}) {
        EXPECT_FALSE(percentDecoded(bad)) << bad;
        EXPECT_FALSE(hasValidPercentEscapes(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(hasValidPercentEscapes(u"%41%4a%4F"));

    // The decoded bytes must be valid UTF-8, and text without escapes passes through unchanged.
    EXPECT_EQ(percentDecodedText(u"caf%C3%A9%26"), QString::fromUtf16(u"caf\u00e9&"));
    EXPECT_FALSE(percentDecodedText(u"%FF"));
    EXPECT_EQ(percentDecodedText(u"plain \u00e9"), QString::fromUtf16(u"plain \u00e9"));
}

TEST(Utf8, DecodesStrictlyAndKeepsAByteOrderMark)
{
    EXPECT_EQ(decodeUtf8Strict("\xef\xbb\xbfok"), QChar(0xfeff) + QStringLiteral("ok"));
    EXPECT_FALSE(decodeUtf8Strict("\xff"));
    EXPECT_FALSE(decodeUtf8Strict("\xc3"));
    EXPECT_FALSE(decodeUtf8Strict("\xed\xa0\x80")); // an encoded surrogate
    EXPECT_EQ(decodeUtf8Strict(""), QString());
}

} // namespace
} // namespace quorin
