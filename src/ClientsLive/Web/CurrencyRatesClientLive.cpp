/*
 * Wires a CurrencyRateStore to the network. Its cache file is "exchange-rates.json" in the cache
 * folder, or an empty path (no file) when no folder resolves. Its fetch calls fetchLatestRates
 * with the captured fetcher, address and clock.
 */
#include "ClientsLive/Web/CurrencyRatesClientLive.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "ClientsLive/Web/CurrencyRateStore.h"
#include "Net/HttpFetcher.h"

namespace quorin {

CurrencyRatesClient liveCurrencyRatesClient(std::shared_ptr<HttpFetcher> http, QUrl serviceBase,
                                            std::shared_ptr<Clock> clock)
{
    auto store = std::make_shared<CurrencyRateStore>(
        CacheFiles::inside(CacheFiles::cacheFolder(), QStringLiteral("exchange-rates.json")), clock,
        [http, serviceBase, clock] { return fetchLatestRates(*http, serviceBase, *clock); });
    // The client captures the store by shared pointer, so every copy shares one memory cache and
    // one throttle.
    return CurrencyRatesClient{
        .load = [store] { return store->load(); },
    };
}

} // namespace quorin
