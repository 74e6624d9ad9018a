#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace quorin {

// The four components of a colour, each from 0 to 1, in sRGB.
struct HexColorComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    friend bool operator==(const HexColorComponents &, const HexColorComponents &) = default;
};

// Reads "#RRGGBBAA", "#RRGGBB" or "#RGB" (the "#" optional): one leading "#"
// is removed, nothing is trimmed, and the rest must read whole as an unsigned
// 64-bit base-16 number (an optional sign; after "-" only zeros). The length
// of the rest decides the form. Nothing for any other text.
std::optional<HexColorComponents> hexColorComponents(QStringView text);

// The view colour of `text` as `hexColorComponents` reads it, else `fallback`
// unchanged. Used for card accents and pinboard colours.
QColor colorFromHex(QStringView text, const QColor &fallback);

} // namespace quorin
