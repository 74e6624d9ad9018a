#include "SymbolIcons/StatusIcon.h"

#include "SymbolIcons/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

// The glyph is laid out on an 18 by 18 point canvas.
constexpr qreal canvas = 18.0;
constexpr qreal symbolPointSize = 13.5;
constexpr std::array<int, 6> iconPixelSizes{16, 18, 22, 24, 36, 48};

// A rectangle given from the canvas's bottom left, y upwards, in painter
// coordinates.
QRectF flipped(qreal x, qreal y, qreal width, qreal height)
{
    return QRectF(x, canvas - y - height, width, height);
}

void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, painter.brush());
}

QImage transparentImage(int pixelSize)
{
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage clipboardGlyph(int pixelSize, const QColor &color)
{
    QImage image = transparentImage(pixelSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelSize / canvas, pixelSize / canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);

    fillRoundedRect(painter, flipped(4.0, 2.2, 10.0, 11.8), 2.5); // the board
    fillRoundedRect(painter, flipped(6.9, 12.3, 4.2, 3.2), 1.6);  // the clip

    // What follows cuts holes.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setBrush(Qt::black);
    QPainterPath hole;
    hole.addEllipse(flipped(8.25, 13.5, 1.5, 1.5));
    painter.fillPath(hole, painter.brush());
    fillRoundedRect(painter, flipped(6.0, 8.4, 6.0, 1.3), 0.75); // upper text line
    fillRoundedRect(painter, flipped(6.0, 5.6, 4.2, 1.3), 0.75); // lower, shorter line
    return image;
}

QImage symbolGlyph(MenuBarIconStyle style, int pixelSize, const QColor &color)
{
    // Drawn through the symbol provider, as the style picker draws it: the
    // theme's icon, or the row's own glyph.
    const qreal symbolPixels = qRound(pixelSize * symbolPointSize / canvas);
    const QPixmap symbol = SymbolIcons::pixmap(systemImageName(style), symbolPixels, color, 1);
    if (symbol.isNull())
        return QImage();

    QImage image = transparentImage(pixelSize);
    QPainter painter(&image);
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((pixelSize - size.width()) / 2, (pixelSize - size.height()) / 2), symbol);
    return image;
}

QImage statusGlyph(MenuBarIconStyle style, int pixelSize, const QColor &color)
{
    QImage image = style == MenuBarIconStyle::clipboard ? QImage() : symbolGlyph(style, pixelSize, color);
    return image.isNull() ? clipboardGlyph(pixelSize, color) : image;
}

QIcon statusIcon(MenuBarIconStyle style, const QColor &color)
{
    QIcon icon;
    for (const int size : iconPixelSizes)
        icon.addPixmap(QPixmap::fromImage(statusGlyph(style, size, color)));
    return icon;
}

} // namespace quorin
