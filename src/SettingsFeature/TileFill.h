#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>

#include <optional>

namespace quorin {

// What fills an icon tile: a colour, or the brand gradient.
struct TileFill {
    std::optional<QColor> color; // none: the brand gradient

    static TileFill brandGradient() { return {}; }
    static TileFill of(const QColor &color) { return {color}; }

    QBrush brush(const QRectF &rect) const;
};

} // namespace quorin
