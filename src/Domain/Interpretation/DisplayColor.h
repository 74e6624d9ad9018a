#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace quorin {

// A colour as three 8-bit channels and an optional 8-bit alpha (absent: the
// text gave none; it is then opaque and no alpha is written back).
struct DisplayColor {
    struct HslComponents {
        quint16 hue = 0;       // whole degrees
        quint8 saturation = 0; // whole percent
        quint8 lightness = 0;  // whole percent

        friend bool operator==(const HslComponents &, const HslComponents &) = default;
    };

    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    std::optional<quint8> alpha;

    // "#RRGGBB" or "#RRGGBBAA", upper-case digits.
    QString hexString() const;
    // "rgb(r, g, b)" or "rgba(r, g, b, 0.50)".
    QString rgbString() const;
    // "hsl(h, s%, l%)" or "hsla(h, s%, l%, 0.50)".
    QString hslString() const;
    // Hue, saturation and lightness, each truncated toward zero.
    HslComponents hslComponents() const;

    // An absent alpha never equals a present one, 255 included.
    friend bool operator==(const DisplayColor &, const DisplayColor &) = default;
};

size_t qHash(const DisplayColor &color, size_t seed = 0) noexcept;

// Reads a colour written as "#RGB"/"RGB", "#RRGGBB", "#RRGGBBAA", "0xRRGGBB",
// "0xAARRGGBB", "rgb(...)", "rgba(...)", "hsl(...)" or "hsla(...)"; the text
// is trimmed of white space and line breaks first. Nothing when the text is
// none of these or a component is out of range.
std::optional<DisplayColor> parseDisplayColor(QStringView text);

// 0 for x <= 0 (and not-a-number), 255 for x >= 255, else x truncated.
quint8 clampToByte(double x);

// A fraction as text with exactly two decimals, halves rounded away from zero
// (0.5 gives "0.50", 1 gives "1.00").
QString formatAlphaComponent(double fraction);

} // namespace quorin
