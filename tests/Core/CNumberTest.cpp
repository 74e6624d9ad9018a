#include "Core/CNumber.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>

namespace quorin {
namespace {

TEST(CNumber, ParsesTheWholeTextInTheCLocale)
{
    // A decimal comma locale must not change how data is read.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parseDoubleC(u"1.5"), 1.5);
    EXPECT_EQ(parseDoubleC(u"-2e3"), -2000.0);
    EXPECT_EQ(parseDoubleC(u" 7"), 7.0);
    EXPECT_FALSE(parseDoubleC(u"1,5"));
    EXPECT_FALSE(parseDoubleC(u"1.5x"));
    EXPECT_FALSE(parseDoubleC(u""));
    EXPECT_FALSE(parseDoubleC(u"\uff11"));
    EXPECT_TRUE(std::isinf(*parseDoubleC(u"inf")));
    std::setlocale(LC_NUMERIC, "C");
}

TEST(CNumber, FormatsShortestRoundTrip)
{
    EXPECT_EQ(formatDoubleShortest(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(formatDoubleShortest(42), QStringLiteral("42"));
    EXPECT_EQ(formatDoubleShortest(-1.25), QStringLiteral("-1.25"));
}

} // namespace
} // namespace quorin
