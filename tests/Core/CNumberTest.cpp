/*
 * Checks the locale-independent number helpers: parseDoubleC must read the whole text whatever the
 * process's numeric locale is, formatDoubleShortest must give the shortest text that reads back to
 * the same double, and parseInt64 must take only signed decimal digits that fit in 64 bits.
 */
#include "Core/CNumber.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <limits>

namespace quorin {
namespace {

TEST(CNumber, ParsesTheWholeTextInTheCLocale)
{
    // A decimal comma locale must not change how data is read.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parseDoubleC(u"1.5"), 1.5);
    EXPECT_EQ(parseDoubleC(u"-2e3"), -2000.0);
    // Leading space is accepted here, but trailing junk is refused on the next lines, so only the
    // whole text counts.
    EXPECT_EQ(parseDoubleC(u" 7"), 7.0);
    EXPECT_FALSE(parseDoubleC(u"1,5"));
    EXPECT_FALSE(parseDoubleC(u"1.5x"));
    EXPECT_FALSE(parseDoubleC(u""));
    // Text made of a character outside ASCII is refused too.
    EXPECT_FALSE(parseDoubleC(u"\uff11"));
    EXPECT_TRUE(std::isinf(*parseDoubleC(u"inf")));
    // Sets the locale back so tests that run later in the same process start from the C locale.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(CNumber, FormatsShortestRoundTrip)
{
    EXPECT_EQ(formatDoubleShortest(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(formatDoubleShortest(42), QStringLiteral("42"));
    EXPECT_EQ(formatDoubleShortest(-1.25), QStringLiteral("-1.25"));
}

TEST(CNumber, ReadsDecimalIntegersOf64Bits)
{
    EXPECT_EQ(parseInt64(u"0"), 0);
    EXPECT_EQ(parseInt64(u"+17"), 17);
    EXPECT_EQ(parseInt64(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(parseInt64(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    // Unlike parseDoubleC, surrounding spaces are refused, and the value one past the maximum
    // overflows and is refused.
    for (const char16_t *text : {u"", u"+", u"-", u" 1", u"1 ", u"0x10", u"1.0", u"9223372036854775808", u"\uff11"})
        EXPECT_FALSE(parseInt64(text)) << QString::fromUtf16(text).toStdString();
}

} // namespace
} // namespace quorin
