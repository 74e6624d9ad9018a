#pragma once

#include "ClientsLive/Maps/MapTileCache.h"
#include "ClientsLive/Maps/MapTileKey.h"
#include "Core/Clock.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

class HttpFetcher;

// The tiles of the web map, from the tile cache or the tile server, as the
// server's tile usage policy asks:
// - a tile is fetched only while its cached copy is missing or stale, and a
//   stale copy is revalidated (If-None-Match, If-Modified-Since);
// - each request names Quorin and its version in its User-Agent, and asks
//   for no fresh copy;
// - after a refusal (403, 418 or 429) no tile is requested for 5 minutes;
// - one tile is never fetched twice at the same time: a second caller waits
//   for the first one's answer.
// A stale copy stands in when no new one can be had. Times come from the
// clock. Blocking; call it from several threads at once if need be, never
// from the GUI thread.
class MapTileLoader {
public:
    struct Options {
        // Tiles are "{base}/{zoom}/{x}/{y}.png".
        QUrl base;
        QString cacheFolder;
        qint64 maxCacheBytes = MapTileCache::defaultMaxBytes;
    };

    static constexpr qint64 maxTileBytes = qint64(1) << 20;
    static constexpr std::chrono::seconds tileDeadline{10};
    // How long a tile is fresh when its answer does not say.
    static constexpr std::chrono::seconds defaultLifetime{7 * 24 * 3600};
    // How long nothing is requested after a refusal.
    static constexpr std::chrono::seconds refusalPause{5 * 60};

    MapTileLoader(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock, Options options);

    // The tile's picture; nothing when it can be had neither from the cache
    // nor from the server.
    std::optional<QImage> tile(const MapTileKey &key);

private:
    struct Fetch {
        bool done = false;
        std::optional<QImage> image;
    };

    std::optional<QImage> fetch(const MapTileKey &key, const std::optional<MapTileCache::Tile> &cached);
    bool isPaused(const QDateTime &now);

    const std::shared_ptr<const HttpFetcher> m_http;
    const std::shared_ptr<Clock> m_clock;
    const QUrl m_base;
    MapTileCache m_cache;

    std::mutex m_mutex;
    std::condition_variable m_fetched;
    QMap<MapTileKey, std::shared_ptr<Fetch>> m_inFlight;
    QDateTime m_pausedUntil;
};

} // namespace quorin
