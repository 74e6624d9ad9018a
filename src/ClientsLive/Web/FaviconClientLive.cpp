/*
 * Builds the favicon client around one FaviconStore, with its disk cache in the data folder's
 * "Favicons" and fetches through the shared HTTP fetcher. The client holds the store by shared
 * pointer, so every copy of the client shares its caches.
 */
#include "ClientsLive/Web/FaviconClientLive.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "ClientsLive/Web/FaviconStore.h"
#include "Net/HttpFetcher.h"

namespace quorin {

FaviconClient liveFaviconClient(std::shared_ptr<HttpFetcher> http)
{
    auto store = std::make_shared<FaviconStore>(
        CacheFiles::inside(CacheFiles::dataFolder(), QStringLiteral("Favicons")), SystemClock::shared(),
        [http](const QUrl &url) { return fetchFavicon(*http, url); });
    return FaviconClient{
        .favicon = [store](const QString &host) { return store->favicon(host); },
    };
}

} // namespace quorin
