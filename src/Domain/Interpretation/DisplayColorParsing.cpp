/*
 * Parses colour text into a DisplayColor by trying four kinds of form on the trimmed text, in
 * turn: the hash form, the 0x form, the rgb()/rgba() calls and the hsl()/hsla() calls. Every
 * hexadecimal digit pair and every decimal channel goes through readByte, so each is limited to
 * 0–255 and may carry a sign. HSL input is converted to RGB bytes through hueToChannel. Only the
 * eight-digit forms and the forms with an alpha argument set an alpha; every other result leaves
 * it absent.
 */
#include "Domain/Interpretation/DisplayColor.h"

#include "Core/Ascii.h"
#include "Domain/Interpretation/NumberText.h"

#include <QChar>
#include <QList>

#include <array>

namespace quorin {

using interpretation::readWholeNumber;
using interpretation::trimHorizontalSpace;

namespace {

constexpr double oneThird = 0.3333333333333333;
constexpr double oneSixth = 0.16666666666666666;
constexpr double twoThirds = 0.6666666666666666;

int digitValue(QChar c, int base)
{
    const int value = asciiHexDigitValue(c.unicode());
    return value < base ? value : -1;
}

// An optional sign, then digits of `base`; the value must lie in 0 to 255.
// After "-" the digits are subtracted from zero, so only zero survives.
std::optional<quint8> readByte(QStringView text, int base)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        // Checking after every digit stops at the first value past 255. So "256" fails on its
        // third digit, and a long run of digits cannot overflow the int.
        value = value * base + (negative ? -digit : digit);
        if (value > 255 || value < 0)
            return std::nullopt;
    }
    return quint8(value);
}

std::optional<quint8> parseAlphaComponent(QStringView argument)
{
    // A percentage is not range-checked here; clampToByte limits it instead. So "50%" gives 127.5,
    // truncated to 127, and "150%" gives 255.
    if (argument.endsWith(u'%')) {
        const std::optional<double> percent = readWholeNumber(trimHorizontalSpace(argument.chopped(1)));
        if (!percent)
            return std::nullopt;
        return clampToByte(*percent / 100 * 255);
    }
    // A number between 0 and 1 is taken as a fraction of 255 before any byte reading. So "1" means
    // 255, not the byte 1, while "128" falls through to readByte as the byte 128.
    if (const std::optional<double> fraction = readWholeNumber(argument); fraction && *fraction >= 0 && *fraction <= 1)
        return clampToByte(*fraction * 255);
    return readByte(argument, 10);
}

// An optional unit suffix, then a number within 0 to `maximum`.
std::optional<double> parseBoundedComponent(QStringView argument, QStringView unit, double maximum)
{
    if (argument.endsWith(unit))
        argument = trimHorizontalSpace(argument.chopped(unit.size()));
    const std::optional<double> value = readWholeNumber(argument);
    // The negated test also rejects NaN, which fails both comparisons.
    if (!value || !(*value >= 0 && *value <= maximum))
        return std::nullopt;
    return value;
}

// Degrees from 0 to 360, "deg" optional; nothing wraps around.
std::optional<double> parseHueComponent(QStringView argument)
{
    return parseBoundedComponent(argument, u"deg", 360);
}

// Percent from 0 to 100, "%" optional.
std::optional<double> parsePercentComponent(QStringView argument)
{
    return parseBoundedComponent(argument, u"%", 100);
}

double hueToChannel(double p, double q, double t)
{
    // One shift of a whole turn brings t back into 0 to 1. The values passed in, the hue fraction
    // plus or minus a third, never lie more than one turn outside that range.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < oneSixth)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < twoThirds)
        return p + (twoThirds - t) * (q - p) * 6;
    return p;
}

DisplayColor displayColorFromHSL(double hue, double saturation, double lightness)
{
    const double s = saturation / 100;
    const double l = lightness / 100;
    // With zero saturation the colour is a grey: all three channels equal the lightness scaled to
    // a byte.
    if (s == 0) {
        const quint8 grey = clampToByte(l * 255);
        return {grey, grey, grey, std::nullopt};
    }
    const double q = l < 0.5 ? (s + 1) * l : (s + l) - s * l;
    const double p = 2 * l - q;
    const double t = hue / 360;
    // For hsl(0, 100%, 50%), q = 1 and p = 0. Red's t of one third returns q, giving 255. Green's
    // t of 0 returns p, giving 0. Blue's t wraps to about two thirds and also gives 0.
    return {clampToByte(hueToChannel(p, q, t + oneThird) * 255), clampToByte(hueToChannel(p, q, t) * 255),
            clampToByte(hueToChannel(p, q, t - oneThird) * 255), std::nullopt};
}

// Three or four pairs of hexadecimal digits (each pair with an optional sign).
std::optional<std::array<quint8, 4>> readPairs(QStringView body)
{
    std::array<quint8, 4> bytes{};
    // The callers pass six or eight digits, so this reads three or four pairs. With six digits the
    // fourth byte stays 0.
    for (qsizetype i = 0; i * 2 < body.size(); ++i) {
        const std::optional<quint8> byte = readByte(body.sliced(i * 2, 2), 16);
        if (!byte)
            return std::nullopt;
        bytes[i] = *byte;
    }
    return bytes;
}

std::optional<DisplayColor> parseHashForm(QStringView text)
{
    const bool hasHash = text.startsWith(u'#');
    const QStringView body = hasHash ? text.sliced(1) : text;
    // Every digit must be ASCII, so counting code units counts characters.
    if (!isAscii(body))
        return std::nullopt;
    // The three-digit form is accepted with or without '#'. Each digit is multiplied by 17, so "F"
    // gives 255 and "8" gives 136.
    if (body.size() == 3) {
        std::array<quint8, 3> channels{};
        for (qsizetype i = 0; i < 3; ++i) {
            const std::optional<quint8> digit = readByte(body.sliced(i, 1), 16);
            if (!digit)
                return std::nullopt;
            channels[i] = quint8(*digit * 17);
        }
        return DisplayColor{channels[0], channels[1], channels[2], std::nullopt};
    }
    // Six- and eight-digit bodies are accepted only after a '#'.
    if (!hasHash || (body.size() != 6 && body.size() != 8))
        return std::nullopt;
    const auto bytes = readPairs(body);
    if (!bytes)
        return std::nullopt;
    DisplayColor color{(*bytes)[0], (*bytes)[1], (*bytes)[2], std::nullopt};
    if (body.size() == 8)
        color.alpha = (*bytes)[3];
    return color;
}

std::optional<DisplayColor> parseHexPrefixForm(QStringView text)
{
    if (!text.startsWith(u"0x") && !text.startsWith(u"0X"))
        return std::nullopt;
    const QStringView body = text.sliced(2);
    if (!isAscii(body) || (body.size() != 6 && body.size() != 8))
        return std::nullopt;
    const auto bytes = readPairs(body);
    if (!bytes)
        return std::nullopt;
    if (body.size() == 6)
        return DisplayColor{(*bytes)[0], (*bytes)[1], (*bytes)[2], std::nullopt};
    // The eight-digit 0x form puts the alpha first, so "0x80FF0000" gives alpha 128 and red 255.
    return DisplayColor{(*bytes)[1], (*bytes)[2], (*bytes)[3], (*bytes)[0]};
}

// The trimmed arguments of "name(...)", or nothing when the text is not that
// function call.
std::optional<QList<QStringView>> functionArguments(QStringView text, QStringView opening)
{
    // The length check keeps the slice below from having a negative length.
    if (!text.startsWith(opening) || !text.endsWith(u')') || text.size() < opening.size() + 1)
        return std::nullopt;
    const QStringView inner = text.sliced(opening.size(), text.size() - opening.size() - 1);
    QList<QStringView> arguments;
    // Splitting on every comma keeps empty pieces, such as the middle one in "1,,2", and readByte
    // rejects an empty piece.
    for (const QStringView argument : inner.tokenize(u','))
        arguments.append(trimHorizontalSpace(argument));
    return arguments;
}

std::optional<DisplayColor> parseRgbForm(QStringView text)
{
    // The prefixes match case-sensitively, so "RGB(1, 2, 3)" is not a colour. An rgba( call with
    // other than four arguments falls through here and then fails the rgb( prefix test.
    if (const auto arguments = functionArguments(text, u"rgba("); arguments && arguments->size() == 4) {
        const auto red = readByte((*arguments)[0], 10);
        const auto green = readByte((*arguments)[1], 10);
        const auto blue = readByte((*arguments)[2], 10);
        const auto alpha = parseAlphaComponent((*arguments)[3]);
        if (!red || !green || !blue || !alpha)
            return std::nullopt;
        return DisplayColor{*red, *green, *blue, *alpha};
    }
    const auto arguments = functionArguments(text, u"rgb(");
    if (!arguments || arguments->size() != 3)
        return std::nullopt;
    const auto red = readByte((*arguments)[0], 10);
    const auto green = readByte((*arguments)[1], 10);
    const auto blue = readByte((*arguments)[2], 10);
    if (!red || !green || !blue)
        return std::nullopt;
    return DisplayColor{*red, *green, *blue, std::nullopt};
}

std::optional<DisplayColor> parseHslForm(QStringView text)
{
    if (const auto arguments = functionArguments(text, u"hsla("); arguments && arguments->size() == 4) {
        const auto hue = parseHueComponent((*arguments)[0]);
        const auto saturation = parsePercentComponent((*arguments)[1]);
        const auto lightness = parsePercentComponent((*arguments)[2]);
        const auto alpha = parseAlphaComponent((*arguments)[3]);
        if (!hue || !saturation || !lightness || !alpha)
            return std::nullopt;
        DisplayColor color = displayColorFromHSL(*hue, *saturation, *lightness);
        // The alpha is set after conversion because displayColorFromHSL always leaves it absent.
        color.alpha = *alpha;
        return color;
    }
    const auto arguments = functionArguments(text, u"hsl(");
    if (!arguments || arguments->size() != 3)
        return std::nullopt;
    const auto hue = parseHueComponent((*arguments)[0]);
    const auto saturation = parsePercentComponent((*arguments)[1]);
    const auto lightness = parsePercentComponent((*arguments)[2]);
    if (!hue || !saturation || !lightness)
        return std::nullopt;
    return displayColorFromHSL(*hue, *saturation, *lightness);
}

} // namespace

std::optional<DisplayColor> parseDisplayColor(QStringView text)
{
    // QStringView::trimmed() removes exactly the white space and line breaks
    // of the colour syntax: space separators, U+2028, U+2029, tab, U+000A to
    // U+000D and U+0085.
    const QStringView trimmed = text.trimmed();
    // The first form that accepts the text gives the result.
    if (auto color = parseHashForm(trimmed))
        return color;
    if (auto color = parseHexPrefixForm(trimmed))
        return color;
    if (auto color = parseRgbForm(trimmed))
        return color;
    return parseHslForm(trimmed);
}

} // namespace quorin
