/*
 * Parses hexadecimal colour text into four components from 0 to 1, and into a QColor. The text
 * after one optional "#" is first read whole as an unsigned 64-bit number, and only then does its
 * length pick the 8, 6 or 3 digit layout. Any failure gives nothing, which colorFromHex turns into
 * the caller's fallback.
 */
#include "SymbolIcons/HexColor.h"

#include "Core/Ascii.h"

#include <limits>

namespace quorin {

namespace {

// The whole text as an unsigned 64-bit base-16 number, as strtoull reads it
// without its white space and "0x" prefix: a negated value only when it is
// zero.
std::optional<quint64> readUnsigned64(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // A lone sign has no digits and is refused.
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = asciiHexDigitValue(c.unicode());
        if (digit < 0)
            return std::nullopt;
        // The check comes before the shift: a value above max >> 4 would lose its top bits on the
        // next digit, so the text is refused.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    // A minus sign passes only when every digit is zero, so "-00000" reads as 0 while "-00001" is
    // refused.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

double channel(quint64 value, int shift, quint64 mask, double scale)
{
    return double((value >> shift) & mask) / scale;
}

} // namespace

std::optional<HexColorComponents> hexColorComponents(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<quint64> value = readUnsigned64(text);
    if (!value)
        return std::nullopt;
    // The length still counts a sign, so "+FFFFF" takes the six-digit layout with value 0xFFFFF,
    // giving red 15/255.
    switch (text.size()) {
    case 8:
        return HexColorComponents{channel(*value, 24, 0xFF, 255), channel(*value, 16, 0xFF, 255),
                                  channel(*value, 8, 0xFF, 255), channel(*value, 0, 0xFF, 255)};
    case 6:
        return HexColorComponents{channel(*value, 16, 0xFF, 255), channel(*value, 8, 0xFF, 255),
                                  channel(*value, 0, 0xFF, 255), 1};
    case 3:
        // Each nibble is scaled by 15, so "#F80" gives red 1, green 8/15 and blue 0.
        return HexColorComponents{channel(*value, 8, 0xF, 15), channel(*value, 4, 0xF, 15), channel(*value, 0, 0xF, 15),
                                  1};
    default:
        return std::nullopt;
    }
}

QColor colorFromHex(QStringView text, const QColor &fallback)
{
    const std::optional<HexColorComponents> components = hexColorComponents(text);
    if (!components)
        return fallback;
    return QColor::fromRgbF(float(components->red), float(components->green), float(components->blue),
                            float(components->opacity));
}

} // namespace quorin
