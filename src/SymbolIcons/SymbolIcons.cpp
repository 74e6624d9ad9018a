#include "SymbolIcons/SymbolIcons.h"

#include <QFont>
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

// A stroke of `path` as a filled outline.
QPainterPath stroked(const QPainterPath &path, qreal width, const QList<qreal> &dashes = {})
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(dashes.isEmpty() ? Qt::RoundCap : Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    if (!dashes.isEmpty())
        stroker.setDashPattern(dashes);
    return stroker.createStroke(path).simplified();
}

// Two rounded chain links, one through the other, at -45°.
QPainterPath linkGlyph()
{
    QPainterPath links;
    links.addRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5);
    links.addRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5);
    const QPainterPath outline = stroked(links, 1.6);
    QTransform turn;
    turn.translate(8, 8);
    turn.rotate(-45);
    turn.translate(-8, -8);
    return turn.map(outline);
}

// A rounded square outlined by a dashed line: the place of a missing
// application icon.
QPainterPath appDashedGlyph()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    // The stroker's dashes count in line widths: dash 2, gap 1.5 at 1.5.
    return stroked(square, 1.5, {2 / 1.5, 1.0});
}

// A four-pointed star with concave sides around `centre`.
QPainterPath fourPointedStar(QPointF centre, qreal radius)
{
    const qreal pinch = radius * 0.18;
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + pinch, centre.y() - pinch, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + pinch, centre.y() + pinch, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - pinch, centre.y() + pinch, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - pinch, centre.y() - pinch, centre.x(), centre.y() - radius);
    star.closeSubpath();
    return star;
}

// One large star in the lower left, two small ones at the upper right.
QPainterPath sparklesGlyph()
{
    QPainterPath stars = fourPointedStar(QPointF(6, 10), 5.5);
    stars.addPath(fourPointedStar(QPointF(12.5, 3.5), 2.8));
    stars.addPath(fourPointedStar(QPointF(13.5, 9.5), 1.9));
    return stars;
}

// A circle with its equator and two meridians.
QPainterPath globeGlyph()
{
    QPainterPath lines;
    lines.addEllipse(QRectF(1.5, 1.5, 13, 13));
    lines.addEllipse(QRectF(5, 1.5, 6, 13));
    lines.addEllipse(QRectF(7.5, 1.5, 1, 13));
    lines.moveTo(1.5, 8);
    lines.lineTo(14.5, 8);
    return stroked(lines, 1.25);
}

// A keyboard: a rounded body with two rows of keys and a space bar cut out
// of it, where no theme has the keyboard icon.
QPainterPath keyboardGlyph()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
    QPainterPath keys;
    for (const qreal y : {5.25, 7.5}) {
        for (qreal x = 2.25; x < 13.5; x += 2.5)
            keys.addRect(QRectF(x, y, 1.5, 1.5));
    }
    keys.addRect(QRectF(4.5, 9.75, 7, 1.25)); // the space bar
    return body.subtracted(keys);
}

// A filled circle with a bold "Q" of the application font cut out of it.
QPainterPath monogramGlyph()
{
    QPainterPath disc;
    disc.addEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(11);
    QPainterPath letter;
    letter.addText(0, 0, font, QStringLiteral("Q"));
    const QRectF bounds = letter.boundingRect();
    letter.translate(8 - bounds.center().x(), 8 - bounds.center().y());
    return disc.subtracted(letter);
}

// A rounded rectangle's outline with a small filled one in its lower-right
// corner.
QPainterPath insetBottomRightGlyph()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(1.5, 3, 13, 10), 2, 2);
    QPainterPath inset;
    inset.addRoundedRect(QRectF(8.5, 8, 4.5, 3.5), 1, 1);
    return stroked(frame, 1.5).united(inset);
}

struct Row {
    std::array<const char *, 2> symbols; // one or two names share a row
    const char *themeName;               // with "-symbolic"; nullptr for a glyph only
    Glyph glyph;                         // nullptr for a theme icon only
};

// Symbols without a row are drawn by nobody yet.
const Row table[] = {
    // The tray's styles.
    {{"square.stack.3d.up.fill", nullptr}, "view-paged-symbolic", nullptr},
    {{"paperclip", nullptr}, "mail-attachment-symbolic", nullptr},
    {{"bolt.fill", nullptr}, "thunderbolt-symbolic", nullptr},
    {{"command", nullptr}, "input-keyboard-symbolic", keyboardGlyph},
    {{"q.circle.fill", nullptr}, nullptr, monogramGlyph},
    {{"doc.on.clipboard.fill", nullptr}, "edit-paste-symbolic", nullptr},
    // Kinds of items.
    {{"doc.text.fill", nullptr}, "x-office-document-symbolic", nullptr},
    {{"text.alignleft", nullptr}, "format-justify-left-symbolic", nullptr},
    {{"photo", "photo.fill"}, "image-x-generic-symbolic", nullptr},
    {{"link", nullptr}, nullptr, linkGlyph},
    {{"doc.fill", nullptr}, "text-x-generic-symbolic", nullptr},
    {{"paintpalette.fill", nullptr}, "color-select-symbolic", nullptr},
    // Cards and conversion details.
    {{"app.dashed", nullptr}, nullptr, appDashedGlyph},
    {{"sparkles", nullptr}, nullptr, sparklesGlyph},
    {{"globe", nullptr}, "web-browser-symbolic", globeGlyph},
    {{"map", "map.fill"}, "mark-location-symbolic", nullptr},
    {{"clock", "clock.fill"}, "document-open-recent-symbolic", nullptr},
    {{"list.bullet.rectangle", nullptr}, "view-list-bullet-symbolic", nullptr},
    {{"arrow.triangle.2.circlepath", nullptr}, "emblem-synchronizing-symbolic", nullptr},
    {{"wifi.slash", nullptr}, "network-wireless-disabled-symbolic", nullptr},
    {{"doc.on.doc", nullptr}, "edit-copy-symbolic", nullptr},
    {{"arrow.right.doc.on.clipboard", nullptr}, "edit-paste-symbolic", nullptr},
    {{"arrow.up.forward.app", nullptr}, "send-to-symbolic", nullptr},
    // The panel's header.
    {{"magnifyingglass", nullptr}, "system-search-symbolic", nullptr},
    // The settings window and the onboarding window.
    {{"brain.head.profile", "wand.and.stars"}, nullptr, sparklesGlyph},
    {{"clock.arrow.circlepath", nullptr}, "document-open-recent-symbolic", nullptr},
    {{"arrow.triangle.2.circlepath.icloud.fill", nullptr}, "emblem-synchronizing-symbolic", nullptr},
    {{"exclamationmark.triangle.fill", nullptr}, "dialog-warning-symbolic", nullptr},
    {{"arrow.right", nullptr}, "go-next-symbolic", nullptr},
    {{"arrow.left", nullptr}, "go-previous-symbolic", nullptr},
    {{"plus", nullptr}, "list-add-symbolic", nullptr},
    {{"minus", nullptr}, "list-remove-symbolic", nullptr},
    {{"checkmark", nullptr}, "object-select-symbolic", nullptr},
    {{"checkmark.circle.fill", nullptr}, "emblem-default-symbolic", nullptr},
    {{"info.circle.fill", nullptr}, "help-about-symbolic", nullptr},
    {{"lock.fill", nullptr}, "changes-prevent-symbolic", nullptr},
    {{"trash.fill", nullptr}, "user-trash-symbolic", nullptr},
    {{"square.and.arrow.down.on.square.fill", nullptr}, "document-save-symbolic", nullptr},
    {{"folder.fill", nullptr}, "folder-symbolic", nullptr},
    {{"power", nullptr}, "system-shutdown-symbolic", nullptr},
    {{"iphone", nullptr}, "phone-symbolic", nullptr},
    {{"textformat", nullptr}, "format-text-rich-symbolic", nullptr},
    {{"speaker.wave.2.fill", nullptr}, "audio-volume-high-symbolic", nullptr},
    {{"text.viewfinder", nullptr}, "edit-find-symbolic", nullptr},
    {{"cursorarrow.motionlines", nullptr}, "input-mouse-symbolic", nullptr},
    {{"rectangle.inset.bottomright.filled", nullptr}, nullptr, insetBottomRightGlyph},
    {{"menubar.rectangle", nullptr}, "focus-top-bar-symbolic", nullptr},
    {{"command.square.fill", "keyboard.fill"}, "input-keyboard-symbolic", nullptr},
    {{"keyboard.badge.ellipsis", nullptr}, "input-keyboard-symbolic", nullptr},
    {{"gearshape.fill", nullptr}, "emblem-system-symbolic", nullptr},
    {{"hand.raised.fill", nullptr}, "action-unavailable-symbolic", nullptr},
    {{"rectangle.stack.fill", nullptr}, "view-paged-symbolic", nullptr},
    // The Sync pane: a cloud for synchronisation, whatever the server is.
    {{"icloud.fill", "checkmark.icloud"}, "weather-overcast-symbolic", nullptr},
    {{"icloud.slash", nullptr}, "network-offline-symbolic", nullptr},
    {{"exclamationmark.icloud", nullptr}, "dialog-warning-symbolic", nullptr},
    {{"server", nullptr}, "network-server-symbolic", nullptr},
};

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
        // A bare X session names "hicolor", whose fallback finds nothing.
        if (const QString fallback = QIcon::fallbackThemeName();
            fallback.isEmpty() || fallback == QLatin1StringView("hicolor"))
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
