#include "SymbolIcons/BrandTile.h"

#include "SymbolIcons/HexColor.h"
#include "SymbolIcons/StatusIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <map>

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

// The sizes the application icon lists. Qt's X11 plugin copies every listed
// size into the _NET_WM_ICON of each window it makes: these come to 98 KB a
// window, where the hicolor sizes up to 512 px came to 1.4 MB.
constexpr std::array<int, 7> windowIconSizes{16, 22, 24, 32, 48, 64, 128};

// The application icon, drawn at the size asked for (listed or not) when first
// asked, square; the same tile in every mode and state.
class ApplicationIconEngine final : public QIconEngine {
public:
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int edge : windowIconSizes)
            sizes.append(QSize(edge, edge));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int edge = qMin(size.width(), size.height());
        return QSize(edge, edge);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int edge = qMin(rect.width(), rect.height());
        QPixmap tile = pixmap(QSize(edge, edge) * ratio, mode, state);
        tile.setDevicePixelRatio(ratio);
        painter->drawPixmap(QPointF(rect.x() + (rect.width() - edge) / 2.0, rect.y() + (rect.height() - edge) / 2.0),
                            tile);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int edge = qMin(size.width(), size.height());
        if (edge <= 0)
            return QPixmap();
        auto drawn = m_drawn.find(edge);
        if (drawn == m_drawn.end())
            drawn = m_drawn.emplace(edge, QPixmap::fromImage(brandTile(edge, MenuBarIconStyle::clipboard))).first;
        return drawn->second;
    }

    QIconEngine *clone() const override { return new ApplicationIconEngine(*this); }
    QString key() const override { return QStringLiteral("quorin-application"); }

private:
    // By edge in pixels; a handful of sizes over a run.
    std::map<int, QPixmap> m_drawn;
};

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
    // QIcon owns its engine.
    return QIcon(new ApplicationIconEngine);
}

} // namespace quorin
