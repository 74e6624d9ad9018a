/*
 * Paints a map snapshot onto an opaque QImage with QPainter. `map` fills the canvas with the
 * background, draws each available tile at its layout position, puts the pin's tip on the point
 * and writes the attribution in a light box in the bottom-right corner. `drawPin` and `smallFont`
 * are the helpers it uses.
 */
#include "ClientsLive/Maps/MapSnapshotDrawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quorin::MapSnapshotDrawing {

namespace {

const QColor mapBackground(0xe8, 0xe4, 0xdc);
const QColor pinColour(0xe5, 0x39, 0x35);

QImage canvas(const MapSnapshotRequest &request, const QColor &background)
{
    QImage image(request.width, request.height, QImage::Format_RGB32); // opaque: a smaller, faster PNG
    image.fill(background);
    return image;
}

// A teardrop 22 pixels wide and 32 high with its tip on `tip`.
void drawPin(QPainter &painter, QPointF tip)
{
    constexpr double radius = 11;
    constexpr double height = 32;
    // The circle's centre is 21 pixels above the tip, so its top is 32 above the tip and the pin
    // is 22 pixels wide.
    const QPointF centre(tip.x(), tip.y() - height + radius);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(QPointF(tip.x() - radius * 0.35, tip.y() - radius * 0.9),
                QPointF(centre.x() - radius, centre.y() + radius * 0.6), QPointF(centre.x() - radius, centre.y()));
    // Sweeps clockwise from the circle's left point over the top to its right point, joining the
    // two side curves.
    pin.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 180, -180);
    pin.cubicTo(QPointF(centre.x() + radius, centre.y() + radius * 0.6),
                QPointF(tip.x() + radius * 0.35, tip.y() - radius * 0.9), tip);
    // save/restore keeps the pin's pen, brush and antialiasing from reaching the attribution text.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8e, 0x1c, 0x1a), 1.2));
    painter.setBrush(pinColour);
    painter.drawPath(pin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius * 0.38, radius * 0.38);
    painter.restore();
}

QFont smallFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QImage map(const MapSnapshotRequest &request, const MapTileLayout &layout, const QHash<MapTileKey, QImage> &tiles)
{
    QImage image = canvas(request, mapBackground);
    QPainter painter(&image);
    for (const MapTileLayout::Placement &placement : layout.placements) {
        // A key missing from `tiles` gives a null image, so that square stays background.
        const QImage tile = tiles.value(placement.key);
        if (!tile.isNull())
            painter.drawImage(QRect(placement.position, QSize(MapTileLayout::tileSize, MapTileLayout::tileSize)), tile);
    }
    drawPin(painter, layout.point);

    const QString text = QString::fromUtf8(attribution);
    painter.setFont(smallFont(10));
    const QFontMetrics metrics(painter.font());
    // The text width plus 6 by the text height plus 2, flush with the bottom-right corner. For
    // example, text 150 × 13 on 400 × 300 gives a box at (244, 285).
    const QRect box(image.width() - metrics.horizontalAdvance(text) - 6, image.height() - metrics.height() - 2,
                    metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
    // Alpha 200 keeps the box light but lets the map show through.
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, text);
    return image;
}

} // namespace quorin::MapSnapshotDrawing
