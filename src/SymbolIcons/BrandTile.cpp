#include "SymbolIcons/BrandTile.h"

#include "SymbolIcons/HexColor.h"
#include "SymbolIcons/StatusIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

// The settings header's brand blue, and the system gray for a paused tile.
const QColor &tileBlue()
{
    static const QColor color = colorFromHex(u"#0A84FF", Qt::blue);
    return color;
}

const QColor &tileGray()
{
    static const QColor color = colorFromHex(u"#8E8E93", Qt::gray);
    return color;
}

constexpr std::array<int, 10> trayPixelSizes{16, 18, 20, 22, 24, 32, 36, 44, 48, 96};

} // namespace

QImage brandTile(int pixelSize, MenuBarIconStyle style, bool paused)
{
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hair inside the edge, so that antialiasing stays within the square.
    const qreal inset = pixelSize / 32.0;
    const QRectF tile = QRectF(0, 0, pixelSize, pixelSize).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(tile, pixelSize * 0.22, pixelSize * 0.22);
    painter.fillPath(path, paused ? tileGray() : tileBlue());

    // The glyph's 18-point canvas over most of the tile.
    const int glyphPixels = qRound(pixelSize * 0.92);
    const QImage glyph = statusGlyph(style, glyphPixels, Qt::white);
    painter.drawImage(QPointF((pixelSize - glyph.width()) / 2.0, (pixelSize - glyph.height()) / 2.0), glyph);
    return image;
}

QIcon trayIcon(MenuBarIconStyle style, bool paused)
{
    QIcon icon;
    for (const int size : trayPixelSizes)
        icon.addPixmap(QPixmap::fromImage(brandTile(size, style, paused)));
    return icon;
}

const std::vector<int> &applicationIconSizes()
{
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : applicationIconSizes())
        icon.addPixmap(QPixmap::fromImage(brandTile(size, MenuBarIconStyle::clipboard)));
    return icon;
}

} // namespace quorin
