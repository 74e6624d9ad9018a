#include "SymbolIcons/SymbolIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTransform>

#include <array>
#include <mutex>

namespace quorin::SymbolIcons {

namespace {

// A glyph on a 16 × 16 design grid, filled with the tint.
using Glyph = QPainterPath (*)();

// Two rounded chain links, one through the other, at -45°.
QPainterPath linkGlyph()
{
    QPainterPath links;
    links.addRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5);
    links.addRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5);
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath outline = stroker.createStroke(links).simplified();
    QTransform turn;
    turn.translate(8, 8);
    turn.rotate(-45);
    turn.translate(-8, -8);
    return turn.map(outline);
}

struct Row {
    std::array<const char *, 2> symbols; // one or two names share a row
    const char *themeName;               // with "-symbolic"; nullptr for a glyph only
    Glyph glyph;                         // nullptr for a theme icon only
};

// Symbols without a row ("command", "q.circle.fill") are drawn by their users
// for now.
const std::array<Row, 9> table{{
    {{"square.stack.3d.up.fill", nullptr}, "view-paged-symbolic", nullptr},
    {{"paperclip", nullptr}, "mail-attachment-symbolic", nullptr},
    {{"bolt.fill", nullptr}, "thunderbolt-symbolic", nullptr},
    {{"doc.text.fill", nullptr}, "x-office-document-symbolic", nullptr},
    {{"text.alignleft", nullptr}, "format-justify-left-symbolic", nullptr},
    {{"photo", "photo.fill"}, "image-x-generic-symbolic", nullptr},
    {{"link", nullptr}, nullptr, linkGlyph},
    {{"doc.fill", nullptr}, "text-x-generic-symbolic", nullptr},
    {{"paintpalette.fill", nullptr}, "color-select-symbolic", nullptr},
}};

const Row *rowFor(QStringView symbol)
{
    for (const Row &row : table) {
        for (const char *name : row.symbols) {
            if (name && symbol == QLatin1StringView(name))
                return &row;
        }
    }
    return nullptr;
}

// Once, before the first lookup: Adwaita as the fallback theme, and as the
// theme itself where none is named (the offscreen platform names none and
// searches only ":/icons"), with every XDG icons folder on the search path.
void setUpThemeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        if (QIcon::themeName().isEmpty()) {
            QStringList paths = QIcon::themeSearchPaths();
            for (const QString &folder : QStandardPaths::locateAll(
                     QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
                if (!paths.contains(folder))
                    paths.append(folder);
            }
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
    });
}

QIcon themeIcon(const Row &row)
{
    setUpThemeOnce();
    if (!row.themeName)
        return QIcon();
    const QString name = QString::fromLatin1(row.themeName);
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

QPixmap drawn(const Row &row, qreal edge, const QColor &color, qreal devicePixelRatio)
{
    const QSize pixels(qMax(1, qRound(edge * devicePixelRatio)), qMax(1, qRound(edge * devicePixelRatio)));
    const QIcon icon = themeIcon(row);
    if (!icon.isNull()) {
        QPixmap pixmap = icon.pixmap(QSize(qRound(edge), qRound(edge)), devicePixelRatio);
        if (!pixmap.isNull()) {
            // The icon's shape, in the tint; partial transparency stays.
            QPainter painter(&pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
            return pixmap;
        }
    }
    if (!row.glyph)
        return QPixmap();
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels.width() / 16.0, pixels.height() / 16.0);
    painter.fillPath(row.glyph(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

std::optional<QString> themeIconName(QStringView symbol)
{
    const Row *row = rowFor(symbol);
    if (!row || !row->themeName)
        return std::nullopt;
    return QString::fromLatin1(row->themeName);
}

QIcon icon(QStringView symbol)
{
    const Row *row = rowFor(symbol);
    return row ? themeIcon(*row) : QIcon();
}

QPixmap pixmap(QStringView symbol, qreal edge, const QColor &color, qreal devicePixelRatio)
{
    const Row *row = rowFor(symbol);
    if (!row || edge <= 0 || devicePixelRatio <= 0)
        return QPixmap();
    const QString key = QStringLiteral("quorin-symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(edge)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QPixmap result = drawn(*row, edge, color, devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace quorin::SymbolIcons
