#pragma once

// The native interpreter's table, shared by its own tests and by the tests of
// the interpretation client that hands texts to it.

#include "Domain/Interpretation/DisplayColor.h"
#include "Domain/Interpretation/Interpretation.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin::testing {

inline Interpretation expectedColour(quint8 red, quint8 green, quint8 blue, std::optional<quint8> alpha = std::nullopt)
{
    const DisplayColor colour{red, green, blue, alpha};
    return {QStringLiteral("color"),
            0.95,
            QStringLiteral("Color"),
            InterpretationKind::color(red, green, blue, alpha.value_or(255)),
            {{QStringLiteral("Hex"), colour.hexString()},
             {QStringLiteral("RGB"), colour.rgbString()},
             {QStringLiteral("HSL"), colour.hslString()}},
            std::nullopt};
}

inline Interpretation expectedCoordinates(double latitude, double longitude, const char16_t *decimal)
{
    return {QStringLiteral("coords"),
            0.9,
            QStringLiteral("Coordinates"),
            InterpretationKind::map(latitude, longitude),
            {{QStringLiteral("Decimal"), QString::fromUtf16(decimal)}},
            std::nullopt};
}

struct NativeInterpretationCase {
    const char16_t *text;
    std::optional<Interpretation> expected;
};

inline QList<NativeInterpretationCase> nativeInterpretationCases()
{
    return {
        // Colours, written with "#", "0x" or as a function.
        {u"#FF8800", expectedColour(255, 136, 0)},
        {u"#FF880080", expectedColour(255, 136, 0, 128)},
        {u"#123", expectedColour(17, 34, 51)},
        {u"  #123\n", expectedColour(17, 34, 51)},
        {u"0xFF8800", expectedColour(255, 136, 0)},
        {u"0X80FF8800", expectedColour(255, 136, 0, 128)},
        {u"rgb(255, 136, 0)", expectedColour(255, 136, 0)},
        {u"rgba(255, 136, 0, 0.5)", expectedColour(255, 136, 0, 127)},
        {u"hsl(0, 0%, 100%)", expectedColour(255, 255, 255)},
        {u"hsla(120, 100%, 50%, 0.5)", expectedColour(0, 255, 0, 127)},
        // A bare three-digit form is a number or a word, not a colour.
        {u"123", std::nullopt},
        {u"100", std::nullopt},
        {u"404", std::nullopt},
        {u"bad", std::nullopt},
        {u"fed", std::nullopt},
        {u"F80", std::nullopt},
        {u" 123\n", std::nullopt},
        // A colour prefix that reads as no colour leaves the coordinates.
        {u"0x1A, 2", expectedCoordinates(26, 2, u"26.0, 2.0")},
        {u"#12345", std::nullopt},
        {u"rgb(1, 2)", std::nullopt},

        // Coordinates.
        {u" 40.7128, -74.0060 ", expectedCoordinates(40.7128, -74.006, u"40.7128, -74.006")},
        {u"90, 180", expectedCoordinates(90, 180, u"90.0, 180.0")},
        {u"-90,-180", expectedCoordinates(-90, -180, u"-90.0, -180.0")},
        {u"1e-5, 2", expectedCoordinates(1e-5, 2, u"1e-05, 2.0")},
        {u"-2.5e-7, 45", expectedCoordinates(-2.5e-7, 45, u"-2.5e-07, 45.0")},
        {u"0.0001, 1", expectedCoordinates(0.0001, 1, u"0.0001, 1.0")},
        {u"0.00009, 1", expectedCoordinates(0.00009, 1, u"9e-05, 1.0")},
        {u"0, -0", expectedCoordinates(0, -0.0, u"0.0, -0.0")},
        {u"+45.5,\t1E1", expectedCoordinates(45.5, 10, u"45.5, 10.0")},
        {u"10,\u3000 20", expectedCoordinates(10, 20, u"10.0, 20.0")},
        {u"10, 100", expectedCoordinates(10, 100, u"10.0, 100.0")},
        {u"12,5", expectedCoordinates(12, 5, u"12.0, 5.0")},
        {u"12,50", expectedCoordinates(12, 50, u"12.0, 50.0")},
        {u"10,100.5", expectedCoordinates(10, 100.5, u"10.0, 100.5")},
        {u"10,-100", expectedCoordinates(10, -100, u"10.0, -100.0")},
        // Out of range, not finite, or not exactly two numbers.
        {u"90.0001, 0", std::nullopt},
        {u"0, -180.5", std::nullopt},
        {u"nan, 10", std::nullopt},
        {u"inf, 10", std::nullopt},
        {u"10, -infinity", std::nullopt},
        {u"1e400, 0", std::nullopt},
        {u"12, 34, 56", std::nullopt},
        {u"12;34", std::nullopt},
        {u"12,", std::nullopt},
        {u",34", std::nullopt},
        {u",", std::nullopt},
        {u"40\u00b0 N, 74\u00b0 W", std::nullopt},
        {u"40.7128 N, 74.0060 W", std::nullopt},
        // A line break next to the comma, or a vertical tab after it.
        {u"40.7,\n-74.0", std::nullopt},
        {u"40.7\n,-74.0", std::nullopt},
        {u"10,\v20", std::nullopt},
        // Three digits straight after the comma are digit grouping.
        {u"1,000", std::nullopt},
        {u"10,100", std::nullopt},
        {u"90,180", std::nullopt},
        {u"10,100 ", std::nullopt},
        {u"1,000,000", std::nullopt},
        // Neither.
        {u"", std::nullopt},
        {u" \n", std::nullopt},
        {u"hello, world", std::nullopt},
    };
}

} // namespace quorin::testing
