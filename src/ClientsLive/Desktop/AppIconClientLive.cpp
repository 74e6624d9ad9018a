#include "ClientsLive/Desktop/AppIconClientLive.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>

#include <cmath>
#include <limits>

namespace quorin {

namespace {

struct IconCacheKey {
    QString bundleID;
    double pointSize;
    qint64 pixelSize;
    bool operator==(const IconCacheKey &) const = default;
};

size_t qHash(const IconCacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.bundleID, key.pointSize, key.pixelSize);
}

// Both caches live on the GUI thread, as long as the client.
struct IconCache {
    std::shared_ptr<DesktopEntries> entries;
    QHash<IconCacheKey, std::optional<QImage>> icons;
    QHash<QString, std::optional<QString>> names;
};

QIcon iconNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    for (const char *suffix : {".png", ".svg", ".xpm"}) {
        const QString path = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            return QIcon(path);
    }
    return {};
}

std::optional<QImage> render(const QIcon &icon, double pointSize, qint64 pixelSize)
{
    if (icon.isNull() || pixelSize > 16384)
        return std::nullopt;
    const int side = int(pixelSize);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        const QSize drawn = pixmap.size().scaled(side, side, Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn), pixmap);
    }
    // The bitmap stands for pointSize x pointSize points.
    image.setDevicePixelRatio(double(side) / pointSize);
    return image;
}

} // namespace

std::optional<qint64> iconPixelSize(double pointSize, double scale)
{
    if (!std::isfinite(pointSize) || !std::isfinite(scale) || pointSize <= 0 || scale <= 0)
        return std::nullopt;
    const double product = pointSize * scale;
    if (!std::isfinite(product) || product > 9223372036854775807.0)
        return std::nullopt;
    const double rounded = std::ceil(product);
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    return qint64(rounded);
}

AppIconClient liveAppIconClient(std::shared_ptr<DesktopEntries> entries)
{
    const auto cache = std::make_shared<IconCache>();
    cache->entries = std::move(entries);
    return AppIconClient{
        .icon = [cache](const std::optional<QString> &bundleID, double pointSize,
                        double scale) -> std::optional<QImage> {
            if (!bundleID)
                return std::nullopt;
            const auto pixelSize = iconPixelSize(pointSize, scale);
            if (!pixelSize)
                return std::nullopt;
            const IconCacheKey key{*bundleID, pointSize, *pixelSize};
            if (const auto it = cache->icons.constFind(key); it != cache->icons.constEnd())
                return *it;
            std::optional<QImage> result;
            if (const auto entry = cache->entries->entry(*bundleID))
                result = render(iconNamed(entry->icon), pointSize, *pixelSize);
            cache->icons.insert(key, result);
            return result;
        },
        .displayName = [cache](const QString &bundleID) -> std::optional<QString> {
            if (const auto it = cache->names.constFind(bundleID); it != cache->names.constEnd())
                return *it;
            std::optional<QString> name;
            if (const auto entry = cache->entries->entry(bundleID))
                name = entry->localizedName();
            cache->names.insert(bundleID, name);
            return name;
        },
        .installedApplications =
            [cache] {
                QList<InstalledApplication> applications;
                for (const DesktopEntry &entry : cache->entries->entries()) {
                    if (!entry.noDisplay)
                        applications.append({entry.id, entry.localizedName()});
                }
                return applications;
            },
        .sameApplications =
            [cache](const QSet<QString> &bundleIDs) {
                QSet<QString> ids = bundleIDs;
                for (const QString &id : bundleIDs) {
                    for (const QString &same : cache->entries->sameProgram(id))
                        ids.insert(same);
                }
                return ids;
            },
    };
}

} // namespace quorin
