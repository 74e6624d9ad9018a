/*
 * Formats a colour as hex, rgb() or hsl() text and derives whole-number HSL components from its
 * bytes. Each text form adds the alpha only when the colour has one. The alpha is written as a
 * two-decimal fraction of 255, so the byte 128 becomes 0.50196... and is written "0.50".
 */
#include "Domain/Interpretation/DisplayColor.h"

#include <cmath>

namespace quorin {

namespace {

// Differences smaller than this count as zero, both when spotting a grey and when finding which
// channel is the largest.
constexpr double epsilon = 2.220446049250313e-16;

QString alphaText(quint8 alpha)
{
    return formatAlphaComponent(double(alpha) / 255.0);
}

} // namespace

size_t qHash(const DisplayColor &color, size_t seed) noexcept
{
    // Absent alpha hashes as 256, apart from every byte value.
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha ? int(*color.alpha) : 256);
}

quint8 clampToByte(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    return quint8(x);
}

QString formatAlphaComponent(double fraction)
{
    const double scaled = fraction * 100;
    // Adds just under a half toward the sign, then truncates. Alpha 13 gives 13/255 ≈ 0.051, which
    // scales to 5.1, so n = 5, the remainder 5 gets the ".0" prefix, and the text is "0.05".
    const qint64 n = qint64(scaled + std::copysign(0.49999999999999994, scaled));
    const qint64 remainder = n % 100;
    return QString::number(n / 100) + (remainder > 9 ? QStringLiteral(".") : QStringLiteral(".0"))
           + QString::number(remainder);
}

QString DisplayColor::hexString() const
{
    // Each byte becomes two hexadecimal digits, zero-padded and upper-cased, so 10 gives "0A".
    const auto pair = [](quint8 value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); };
    QString text = QStringLiteral("#") + pair(red) + pair(green) + pair(blue);
    if (alpha)
        text += pair(*alpha);
    return text;
}

QString DisplayColor::rgbString() const
{
    const QString channels = QString::number(red) + QStringLiteral(", ") + QString::number(green) + QStringLiteral(", ")
                             + QString::number(blue);
    if (!alpha)
        return QStringLiteral("rgb(") + channels + u')';
    return QStringLiteral("rgba(") + channels + QStringLiteral(", ") + alphaText(*alpha) + u')';
}

QString DisplayColor::hslString() const
{
    const HslComponents hsl = hslComponents();
    const QString components = QString::number(hsl.hue) + QStringLiteral(", ") + QString::number(hsl.saturation)
                               + QStringLiteral("%, ") + QString::number(hsl.lightness) + u'%';
    if (!alpha)
        return QStringLiteral("hsl(") + components + u')';
    return QStringLiteral("hsla(") + components + QStringLiteral(", ") + alphaText(*alpha) + u')';
}

DisplayColor::HslComponents DisplayColor::hslComponents() const
{
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = 0.5 * (max + min);
    const double d = max - min;
    // Equal maximum and minimum mean a grey, which has no hue or saturation, only lightness. For
    // example, 128,128,128 gives 0, 0, 50.
    if (std::abs(d) < epsilon)
        return {0, 0, clampToByte(l * 100)};

    const double saturation = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double hue = 0;
    // Pure red 255,0,0 has l = 0.5, d = 1 and saturation 1, and this branch gives hue 0, so the
    // result is 0, 100, 50. Pure blue takes the last branch: 4 × 60 = 240.
    if (std::abs(max - r) < epsilon)
        hue = (g - b) / d + (g < b ? 6 : 0);
    else if (std::abs(max - g) < epsilon)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    hue *= 60;
    const quint16 wholeHue = !(hue > 0) ? 0 : hue >= 65535 ? 65535 : quint16(hue);
    return {wholeHue, clampToByte(saturation * 100), clampToByte(l * 100)};
}

} // namespace quorin
