/*
 * Reads a copied text as a colour or, failing that, as a latitude and longitude pair. A colour is
 * tried only when the trimmed text starts with one of the accepted prefixes, and the untrimmed
 * text is handed to parseDisplayColor. Coordinates come from parseDecimalDegrees, which splits the
 * text on a single comma and reads each side with readWholeNumber. Either result becomes one
 * candidate passed to cardInterpretation with a floor of 0.7. formatCoordinate writes each degree
 * value into that candidate's Decimal row.
 */
#include "Domain/Interpretation/NativeInterpretation.h"

#include "Domain/Interpretation/CardInterpretation.h"
#include "Domain/Interpretation/DisplayColor.h"
#include "Domain/Interpretation/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quorin {

namespace {

// How sure each reading is, and the least the rule table must accept.
constexpr double colourConfidence = 0.95;
// Both readings clear the 0.7 floor (0.95 for a colour, 0.9 for coordinates), so the floor alone
// never drops them.
constexpr double coordinateConfidence = 0.9;
constexpr double minimumConfidence = 0.7;

// The colour notations the interpreter offers; the colour reader alone also
// takes a bare "RGB" triple.
bool hasColourPrefix(QStringView text)
{
    // The text is trimmed first, so a copied " #ff8800\n" still counts as a colour.
    const QStringView trimmed = text.trimmed();
    // startsWith is case-sensitive here, so "0X" needs its own entry, and "RGB(" or "#" after
    // other text does not count.
    for (const QStringView prefix : {u"#", u"0x", u"0X", u"rgb(", u"rgba(", u"hsl(", u"hsla("}) {
        if (trimmed.startsWith(prefix))
            return true;
    }
    return false;
}

// One side of the comma, trimmed of spaces and tabs but not line breaks.
std::optional<double> readCoordinate(QStringView piece)
{
    // readWholeNumber refuses leading C white space, so stripping spaces and tabs first is what
    // lets "40.7, -74.0" read. A line break beside the comma, as in "40,\n-74", stays and makes
    // the side fail.
    return interpretation::readWholeNumber(interpretation::trimHorizontalSpace(piece));
}

// Exactly three ASCII digits: what follows the comma in "1,000".
bool isDigitGroup(QStringView piece)
{
    // "1,000" gives "000" and is refused. "40, 123" gives " 123", which has four characters, so it
    // passes this test and is read as a longitude.
    return piece.size() == 3 && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Hex and RGB are primary values and HSL is structured. An absent alpha is drawn as 255, which is
// opaque.
RawInterpretation colourCandidate(const DisplayColor &colour)
{
    return {QStringLiteral("color"),
            colourConfidence,
            QStringLiteral("Color"),
            {{QStringLiteral("Hex"), colour.hexString(), RawInterpretationPriority::primary},
             {QStringLiteral("RGB"), colour.rgbString(), RawInterpretationPriority::primary},
             {QStringLiteral("HSL"), colour.hslString(), RawInterpretationPriority::structured}},
            RawInterpretationDisplay::color(colour.red, colour.green, colour.blue, colour.alpha.value_or(255)),
            std::nullopt};
}

// The single Decimal value joins both degrees with ", ": 40.7128 and -74.006 give "40.7128,
// -74.006".
RawInterpretation coordinateCandidate(const DecimalDegrees &point)
{
    return {QStringLiteral("coords"),
            coordinateConfidence,
            QStringLiteral("Coordinates"),
            {{QStringLiteral("Decimal"),
              formatCoordinate(point.latitude) + QStringLiteral(", ") + formatCoordinate(point.longitude),
              RawInterpretationPriority::primary}},
            RawInterpretationDisplay::map(point.latitude, point.longitude),
            std::nullopt};
}

} // namespace

std::optional<Interpretation> nativeInterpretation(QStringView text)
{
    // If the prefix matches but no colour parses, the text still falls through to the coordinate
    // reader instead of returning nothing.
    if (hasColourPrefix(text)) {
        if (const std::optional<DisplayColor> colour = parseDisplayColor(text))
            return cardInterpretation({colourCandidate(*colour)}, text, minimumConfidence);
    }
    if (const std::optional<DecimalDegrees> point = parseDecimalDegrees(text))
        return cardInterpretation({coordinateCandidate(*point)}, text, minimumConfidence);
    return std::nullopt;
}

std::optional<DecimalDegrees> parseDecimalDegrees(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    // Exactly one comma; a long text is not split past its second.
    const qsizetype comma = trimmed.indexOf(u',');
    // The second search starts just past the first comma, so "1,2,3" is refused without being
    // split.
    if (comma < 0 || trimmed.indexOf(u',', comma + 1) >= 0)
        return std::nullopt;
    const QStringView second = trimmed.sliced(comma + 1);
    // The group test sees the side untrimmed, so "1, 000" is not a digit group and reads as
    // longitude 0.
    if (isDigitGroup(second))
        return std::nullopt;
    const std::optional<double> latitude = readCoordinate(trimmed.first(comma));
    const std::optional<double> longitude = readCoordinate(second);
    // readWholeNumber accepts "nan" and "inf", and NaN fails every comparison, so isfinite is what
    // rejects them. "91,0" fails the latitude bound, while "-90,180" is accepted.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) || std::fabs(*latitude) > 90
        || std::fabs(*longitude) > 180)
        return std::nullopt;
    return DecimalDegrees{*latitude, *longitude};
}

QString formatCoordinate(double degrees)
{
    // Both zeros compare equal to 0, so signbit is what tells -0.0 from 0.0.
    if (degrees == 0)
        return std::signbit(degrees) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // 0.0001 itself stays fixed ("0.0001"), while 0.00001 switches to exponent form ("1e-05").
    // Without a precision argument, to_chars writes the shortest text that round-trips.
    const bool small = std::fabs(degrees) < 0.0001;
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), degrees,
                                       small ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
    // A whole value in fixed format has no point ("45"), so ".0" is appended to give "45.0".
    // Exponent forms are left as they are.
    if (!small && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace quorin
