/*
 * Builds the map snapshot client over a MapTileLoader. Each request is checked for drawability,
 * laid out on the tile grid, and has every tile it needs fetched through the loader. The map is
 * drawn and encoded as PNG only when every tile arrives. The two-argument builder fixes the tile
 * server and cache folder, and the three-argument one takes them as options.
 */
#include "ClientsLive/Maps/MapSnapshotClientLive.h"

#include "ClientsLive/Maps/MapSnapshotDrawing.h"
#include "ClientsLive/Maps/MapTileLayout.h"
#include "ClientsLive/Web/CacheFiles.h"
#include "Core/Logging.h"
#include "Imaging/ImageEncoder.h"

namespace quorin {

namespace {

// The one tile server: OpenStreetMap's standard tiles.
constexpr char tileServer[] = "https://tile.openstreetmap.org";

// No map is drawn from anything but tiles: the card shows its own
// placeholder and asks again next time, when the tiles may be had.
std::optional<QByteArray> snapshot(MapTileLoader &loader, const MapSnapshotRequest &request)
{
    // Checked before the layout, so an undrawable request asks for no tile.
    if (!MapTileLayout::isDrawable(request))
        return std::nullopt;
    const std::optional<MapTileLayout> layout = MapTileLayout::of(request);
    if (!layout) {
        qCInfo(lcServices, "No map of %.5f, %.5f: the tile grid does not reach it", request.latitude,
               request.longitude);
        return std::nullopt;
    }
    QHash<MapTileKey, QImage> tiles;
    // The first missing tile abandons the whole map and drops the tiles already loaded, so a
    // partial map is never drawn.
    for (const MapTileKey &key : layout->tiles()) {
        std::optional<QImage> tile = loader.tile(key);
        if (!tile) {
            qCInfo(lcServices,
                   "No map of %.5f, %.5f: tile %d/%d/%d could be had neither from the cache nor from "
                   "the server (offline, refused or paused)",
                   request.latitude, request.longitude, key.zoom, key.x, key.y);
            return std::nullopt;
        }
        tiles.insert(key, std::move(*tile));
    }
    return ImageEncoder::png(MapSnapshotDrawing::map(request, *layout, tiles));
}

} // namespace

MapSnapshotClient liveMapSnapshotClient(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock)
{
    // Tiles are cached in a "Tiles" folder inside the shared cache folder, capped at the cache's
    // default size.
    return liveMapSnapshotClient(
        std::move(http), std::move(clock),
        MapTileLoader::Options{
            .base = QUrl(QString::fromLatin1(tileServer)),
            .cacheFolder = CacheFiles::inside(CacheFiles::cacheFolder(), QStringLiteral("Tiles")),
            .maxCacheBytes = MapTileCache::defaultMaxBytes,
        });
}

MapSnapshotClient liveMapSnapshotClient(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock,
                                        MapTileLoader::Options options)
{
    // One loader per client. Every copy of the returned client shares it through the lambda's
    // shared_ptr, and with it the same tile cache.
    auto loader = std::make_shared<MapTileLoader>(std::move(http), std::move(clock), std::move(options));
    return MapSnapshotClient{
        .snapshot = [loader](const MapSnapshotRequest &request) { return snapshot(*loader, request); },
    };
}

} // namespace quorin
