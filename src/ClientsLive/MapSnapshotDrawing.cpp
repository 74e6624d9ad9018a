/*
 * Paints map snapshots onto opaque QImages with QPainter. `map` lays each fetched tile at its
 * layout position, puts the pin's tip on the point and writes the attribution in a light box in
 * the bottom-right corner. `placeholder` draws a grey grid with a line through the centre, puts
 * the pin on the centre and writes the coordinates just below it. Both start from `canvas` and
 * share `drawPin` and `smallFont`.
 */
#include "ClientsLive/MapSnapshotDrawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace quorin::MapSnapshotDrawing {

namespace {

const QColor mapBackground(0xe8, 0xe4, 0xdc);
const QColor placeholderBackground(0xe4, 0xe6, 0xe8);
const QColor graticule(0xc8, 0xcc, 0xd0);
const QColor pinColour(0xe5, 0x39, 0x35);
// Pixels between grid lines in the placeholder.
constexpr int graticuleSpacing = 32;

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
    // The circle's centre sits 32 - 11 = 21 pixels above the tip, so its top is 32 above the tip
    // and its width is 2 × 11 = 22.
    const QPointF centre(tip.x(), tip.y() - height + radius);
    QPainterPath pin;
    pin.moveTo(tip);
    // Left side: a curve from the tip up to the circle's leftmost point.
    pin.cubicTo(QPointF(tip.x() - radius * 0.35, tip.y() - radius * 0.9),
                QPointF(centre.x() - radius, centre.y() + radius * 0.6), QPointF(centre.x() - radius, centre.y()));
    // Sweeps -180° from the 9 o'clock point, clockwise over the top, to the 3 o'clock point, where
    // the right curve begins.
    pin.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 180, -180);
    pin.cubicTo(QPointF(centre.x() + radius, centre.y() + radius * 0.6),
                QPointF(tip.x() + radius * 0.35, tip.y() - radius * 0.9), tip);
    // save/restore keeps the antialiasing, pen and brush from leaking into the text drawn after
    // the pin.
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
        // A missing key gives a null image, which is skipped, so that square keeps the background
        // colour.
        const QImage tile = tiles.value(placement.key);
        if (!tile.isNull())
            painter.drawImage(QRect(placement.position, QSize(MapTileLayout::tileSize, MapTileLayout::tileSize)), tile);
    }
    drawPin(painter, layout.point);

    const QString text = QString::fromUtf8(attribution);
    painter.setFont(smallFont(10));
    const QFontMetrics metrics(painter.font());
    // The box is the text width plus 6 by the text height plus 2, flush with the bottom-right
    // corner. For example, a 400 × 300 image with text 150 × 13 gives a 156 × 15 box at (244,
    // 285).
    const QRect box(image.width() - metrics.horizontalAdvance(text) - 6, image.height() - metrics.height() - 2,
                    metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
    // Alpha 200 lets the map show faintly through the box.
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, text);
    return image;
}

QImage placeholder(const MapSnapshotRequest &request)
{
    QImage image = canvas(request, placeholderBackground);
    QPainter painter(&image);
    const QPointF centre(request.width / 2.0, request.height / 2.0);
    painter.setPen(QPen(graticule, 1));
    // Lines through the centre and every graticuleSpacing pixels from it.
    for (int x = int(centre.x()) % graticuleSpacing; x < request.width; x += graticuleSpacing)
        painter.drawLine(x, 0, x, request.height);
    for (int y = int(centre.y()) % graticuleSpacing; y < request.height; y += graticuleSpacing)
        painter.drawLine(0, y, request.width, y);
    drawPin(painter, centre);

    // The C locale always writes a dot as the decimal separator, whatever the user's locale.
    const QLocale c = QLocale::c();
    const QString coordinates =
        c.toString(request.latitude, 'f', 5) + QStringLiteral(", ") + c.toString(request.longitude, 'f', 5);
    painter.setFont(smallFont(12));
    const QFontMetrics metrics(painter.font());
    // The text line starts 6 pixels below the centre, under the pin's tip, so it never covers the
    // pin, which is drawn above the tip.
    const QRectF line(0, centre.y() + 6, request.width, metrics.height() + 4);
    // The white band is the text width plus 4 on each side, centred horizontally on the point.
    painter.fillRect(QRectF(centre.x() - metrics.horizontalAdvance(coordinates) / 2.0 - 4, line.top(),
                            metrics.horizontalAdvance(coordinates) + 8, line.height()),
                     QColor(255, 255, 255, 210));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(line, Qt::AlignCenter, coordinates);
    return image;
}

} // namespace quorin::MapSnapshotDrawing
