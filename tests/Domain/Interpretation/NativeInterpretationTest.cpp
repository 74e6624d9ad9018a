/*
 * Runs the native interpreter over the shared case table, then checks the rows it writes for
 * colours and coordinates. It also covers the decimal-degree parser and the coordinate formatter.
 * describe renders a result as its source format followed by label and display pairs, so a
 * mismatch prints both sides readably.
 */
#include "Domain/Interpretation/NativeInterpretation.h"

#include "Domain/Interpretation/DisplayColor.h"
#include "Domain/Interpretation/NativeInterpretationCases.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin {
namespace {

using testing::expectedColour;
using testing::nativeInterpretationCases;

// An absent result prints as "nothing", keeping a missing result distinct from one with no values.
std::string describe(const std::optional<Interpretation> &interpretation)
{
    if (!interpretation)
        return "nothing";
    QString text = interpretation->sourceFormat;
    for (const InterpretationValue &value : interpretation->values)
        text += QStringLiteral(" | ") + value.label + QStringLiteral(": ") + value.display;
    return text.toStdString();
}

TEST(NativeInterpretation, ReadsColoursAndCoordinatesAndNothingElse)
{
    for (const auto &c : nativeInterpretationCases()) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<Interpretation> result = nativeInterpretation(text);
        EXPECT_EQ(result, c.expected) << "text: " << text.toStdString() << "\n got: " << describe(result)
                                      << "\n expected: " << describe(c.expected);
    }
}

TEST(NativeInterpretation, ColourRowsAreWrittenInTheThreeNotations)
{
    // Lowercase input is written back in uppercase hex. FF8800 gives hue 32, saturation 100% and
    // lightness 50% in the HSL row.
    const std::optional<Interpretation> colour = nativeInterpretation(u"#ff8800");
    ASSERT_TRUE(colour.has_value());
    const QList<InterpretationValue> expected{{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
                                              {QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")},
                                              {QStringLiteral("HSL"), QStringLiteral("hsl(32, 100%, 50%)")}};
    EXPECT_EQ(colour->values, expected);
    EXPECT_EQ(colour->kind, InterpretationKind::color(255, 136, 0, 255));
    // A three-digit form doubles each digit: 1, 2, 3 become 11, 22, 33, written as #112233.
    EXPECT_EQ(nativeInterpretation(u"#123")->values.first().display, QStringLiteral("#112233"));

    // The colour reader itself keeps the bare form for its other users.
    EXPECT_EQ(parseDisplayColor(u"123"), (DisplayColor{17, 34, 51, std::nullopt}));
    // The same doubling reads b, a, d as bb, aa, dd, which are 187, 170 and 221.
    EXPECT_EQ(parseDisplayColor(u"bad"), (DisplayColor{187, 170, 221, std::nullopt}));
}

TEST(NativeInterpretation, ActionableValuesAreTheRowsInOrder)
{
    QStringList colourLabels;
    for (const InterpretationValue &value : nativeInterpretation(u"#FF8800")->actionableValues())
        colourLabels.append(value.label);
    EXPECT_EQ(colourLabels, (QStringList{QStringLiteral("Hex"), QStringLiteral("RGB"), QStringLiteral("HSL")}));

    // Coordinates offer a single Decimal row, with the trailing zero of -74.0060 dropped by the
    // formatter.
    const QList<InterpretationValue> coordinates = nativeInterpretation(u"40.7128, -74.0060")->actionableValues();
    ASSERT_EQ(coordinates.size(), 1);
    EXPECT_EQ(coordinates.first().label, QStringLiteral("Decimal"));
    EXPECT_EQ(coordinates.first().display, QStringLiteral("40.7128, -74.006"));
}

TEST(NativeInterpretation, ParsesDecimalDegrees)
{
    EXPECT_EQ(parseDecimalDegrees(u" 40.7128, -74.0060 "), (DecimalDegrees{40.7128, -74.006}));
    // A 0x prefix is read as a hex number, so 0x1A gives 26 here; the case table shows the same
    // text becoming coordinates rather than a colour.
    EXPECT_EQ(parseDecimalDegrees(u"0x1A, 2"), (DecimalDegrees{26, 2}));
    EXPECT_EQ(parseDecimalDegrees(u"90, 180"), (DecimalDegrees{90, 180}));
    // These are rejected for five reasons: three digits after the comma read as grouping, NaN, a
    // missing second number, a line break beside the comma, and a colour.
    for (const char16_t *text : {u"90,180", u"nan, 10", u"12,", u"40.7,\n-74.0", u"#123"})
        EXPECT_FALSE(parseDecimalDegrees(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(NativeInterpretation, CoordinatesAreWrittenInTheirShortestForm)
{
    const struct {
        double value;
        const char *text;
    } rows[] = {
        {45, "45.0"},          {-74.006, "-74.006"},  {40.7128, "40.7128"}, {1e-5, "1e-05"},
        {-2.5e-7, "-2.5e-07"}, {0.0, "0.0"},          {-0.0, "-0.0"},       {0.0001, "0.0001"},
        {-0.0001, "-0.0001"},  {9.99e-5, "9.99e-05"}, {180, "180.0"},       {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},    {123.456, "123.456"},
    };
    // Each row expects the shortest text that reads back as the same double: whole numbers gain
    // ".0" and -0.0 keeps its sign. Values below 0.0001 switch to exponent form with at least two
    // exponent digits, so 9.99e-5 becomes "9.99e-05". 0.1 + 0.2 shows every digit the round trip
    // needs.
    for (const auto &row : rows)
        EXPECT_EQ(formatCoordinate(row.value), QString::fromLatin1(row.text)) << row.text;
}

} // namespace
} // namespace quorin
