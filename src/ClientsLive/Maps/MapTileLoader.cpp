/*
 * Serves tile pictures from the cache or the server. tile() first waits on any fetch of the same
 * key already running, then returns a fresh cached picture; otherwise, unless requests are paused,
 * it registers a Fetch in m_inFlight, releases the mutex and calls fetch(). fetch() asks the
 * server, revalidating with the cached validators, renews or stores the result in the cache, and
 * falls back to the stale cached picture when anything fails. m_mutex guards m_inFlight and
 * m_pausedUntil, and m_fetched wakes the waiters once a fetch has recorded its result.
 */
#include "ClientsLive/Maps/MapTileLoader.h"

#include "ClientsLive/Maps/HttpFreshness.h"
#include "Core/AppIdentity.h"
#include "Imaging/ImageDecoder.h"
#include "Net/HttpFetcher.h"

namespace quorin {

namespace {

std::optional<QImage> decoded(const QByteArray &png)
{
    return ImageDecoder::decode(png);
}

// Nothing without a cached tile; otherwise its picture, which is also nothing when the stored
// bytes do not decode.
std::optional<QImage> decodedCopy(const std::optional<MapTileCache::Tile> &cached)
{
    return cached ? decoded(cached->png) : std::nullopt;
}

bool isRefusal(int status)
{
    // Any of these statuses starts the refusal pause in fetch().
    return status == 403 || status == 418 || status == 429;
}

} // namespace

MapTileLoader::MapTileLoader(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock, Options options)
    : m_http(std::move(http))
    , m_clock(std::move(clock))
    , m_base(std::move(options.base))
    , m_cache(std::move(options.cacheFolder), options.maxCacheBytes)
{}

std::optional<QImage> MapTileLoader::tile(const MapTileKey &key)
{
    std::unique_lock lock(m_mutex);
    // Another caller fetching this tile answers for both.
    if (const auto running = m_inFlight.value(key)) {
        // The wait releases the mutex while blocked; the predicate guards against spurious
        // wake-ups.
        m_fetched.wait(lock, [&] { return running->done; });
        return running->image;
    }
    const std::optional<MapTileCache::Tile> cached = m_cache.read(key);
    const QDateTime now = m_clock->now();
    // A fresh tile that does not decode falls through to a fetch, whose answer then replaces it.
    if (cached && cached->expires > now) {
        if (std::optional<QImage> image = decoded(cached->png))
            return image;
    }
    // During a pause nothing is requested, and the stale copy, if any, stands in.
    if (isPaused(now))
        return decodedCopy(cached);
    const auto mine = std::make_shared<Fetch>();
    m_inFlight.insert(key, mine);
    // The lock is released so that other keys can be served, and callers of this key can wait,
    // during a fetch that may last up to tileDeadline.
    lock.unlock();

    std::optional<QImage> image = fetch(key, cached);

    // done and image are set under the mutex and before notify_all, so a waiter's predicate sees
    // both.
    lock.lock();
    mine->done = true;
    mine->image = image;
    m_inFlight.remove(key);
    m_fetched.notify_all();
    return image;
}

bool MapTileLoader::isPaused(const QDateTime &now)
{
    return m_pausedUntil.isValid() && now < m_pausedUntil;
}

std::optional<QImage> MapTileLoader::fetch(const MapTileKey &key, const std::optional<MapTileCache::Tile> &cached)
{
    // The trailing slash is stripped, so a base with or without one gives a single "/" before the
    // zoom.
    HttpRequest request{
        .url = QUrl(m_base.toString(QUrl::StripTrailingSlash)
                    + QStringLiteral("/%1/%2/%3.png").arg(key.zoom).arg(key.x).arg(key.y)),
        .headers = {{"User-Agent", "Quorin/" + AppIdentity::version().toUtf8()}, {"Accept", "image/png"}},
        .maxBodyBytes = maxTileBytes,
        .deadline = tileDeadline,
        .followsRedirectTo = {},
    };
    if (cached && !cached->validators.etag.isEmpty())
        request.headers.append({"If-None-Match", cached->validators.etag});
    if (cached && !cached->validators.lastModified.isEmpty())
        request.headers.append({"If-Modified-Since", cached->validators.lastModified});

    const HttpResult result = m_http->fetch(request);
    const QDateTime now = m_clock->now();
    const HttpResponse *response = std::get_if<HttpResponse>(&result);
    if (!response)
        return decodedCopy(cached); // the server cannot be reached
    // A refusal pauses requests for every key, for refusalPause from now; the lock is taken
    // because m_pausedUntil is shared.
    if (isRefusal(response->status)) {
        const std::lock_guard lock(m_mutex);
        m_pausedUntil = now.addSecs(refusalPause.count());
        return decodedCopy(cached);
    }
    // When no expiry comes back, the picture is still returned but is neither renewed nor stored.
    const std::optional<QDateTime> expires =
        HttpFreshness::expiry(response->header("Cache-Control"), response->header("Expires"), now, defaultLifetime);
    // A 304 without a cached copy reaches the check below for status 200 and gives nothing.
    if (response->status == 304 && cached) {
        std::optional<QImage> image = decoded(cached->png);
        if (image && expires) {
            // The validators the server repeats replace the old ones, and those it leaves out are
            // kept.
            MapTileCache::Validators validators = cached->validators;
            if (const auto etag = response->header("ETag"))
                validators.etag = *etag;
            if (const auto lastModified = response->header("Last-Modified"))
                validators.lastModified = *lastModified;
            m_cache.renew(key, *expires, validators, now);
        }
        // When the cached bytes do not decode, a 304 gives nothing.
        return image;
    }
    if (response->status != 200)
        return decodedCopy(cached);
    // The body is decoded before it is stored, so only a decodable picture enters the cache.
    std::optional<QImage> image = decoded(response->body);
    if (!image)
        return decodedCopy(cached); // an error page or a damaged picture is not kept
    if (expires) {
        m_cache.store(key, response->body, *expires,
                      {.etag = response->header("ETag").value_or(QByteArray()),
                       .lastModified = response->header("Last-Modified").value_or(QByteArray())},
                      now);
    }
    return image;
}

} // namespace quorin
