/*
 * Paints the accent tile in three passes: a few widening translucent rounded rectangles for the
 * shadow, then the filled rounded square, then the symbol in white at its centre. TileFill gives a
 * solid brush when a colour is set and otherwise the brand gradient, sized to the tile's
 * rectangle.
 */
#include "SettingsFeature/AccentTile.h"

#include "SettingsFeature/SettingsBranding.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

// Room around the tile for its shadow (radius 1.5, 1 down).
constexpr int shadowMargin = 3;

} // namespace

QBrush TileFill::brush(const QRectF &rect) const
{
    if (color)
        return QBrush(*color);
    return QBrush(Brand::gradient(rect));
}

AccentTile::AccentTile(QString symbol, TileFill fill, int size, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_fill(std::move(fill))
    , m_size(size)
{
    // The widget is larger than the tile by shadowMargin on every side, so the shadow layers
    // (grown by up to 1.5 and moved 1 down, 2.5 below the tile) stay inside it; for example, size
    // 46 gives a 52 × 52 widget.
    setFixedSize(size + 2 * shadowMargin, size + 2 * shadowMargin);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AccentTile::setFill(TileFill fill)
{
    m_fill = std::move(fill);
    update();
}

void AccentTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(shadowMargin, shadowMargin, m_size, m_size);
    const qreal radius = 0.28 * m_size;

    // The shadow: black at 0.18 in all, 1 down, spread over 1.5 by a few
    // widening layers.
    painter.setPen(Qt::NoPen);
    for (int layer = 0; layer < 3; ++layer) {
        const qreal grow = 0.5 * (layer + 1);
        QPainterPath shadow;
        shadow.addRoundedRect(tile.translated(0, 1).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        // Each of the three layers has alpha int(255 × 0.18 / 3) = 15. Where all of them overlap,
        // the shadow builds to about 0.18 in total, and it fades toward the outer edge.
        painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.18 / 3)));
    }

    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    painter.fillPath(shape, m_fill.brush(tile));

    const qreal edge = 0.5 * m_size;
    const QPixmap symbol = SymbolIcons::pixmap(m_symbol, edge, Qt::white, devicePixelRatioF());
    // When the symbol pixmap is null, only the filled tile and its shadow are painted.
    if (!symbol.isNull())
        painter.drawPixmap(QPointF(tile.center().x() - edge / 2, tile.center().y() - edge / 2), symbol);
}

} // namespace quorin
