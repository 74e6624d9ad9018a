#pragma once

#include "Core/Clock.h"
#include "Domain/Interpretation/CurrencyRateSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

class HttpFetcher;

// The latest exchange rates, fetched at most once a day: kept in memory and
// in a JSON file, and handed out marked stale when no fresh snapshot can be
// had. After an attempt (whatever its outcome) no other is made for five
// minutes.
//
// Thread-safe; the lock is never held while rates are fetched: a load that
// arrives meanwhile sees the attempt and does not fetch again.
class CurrencyRateStore {
public:
    using Fetch = std::function<std::optional<CurrencyRateSnapshot>()>;

    static constexpr std::chrono::seconds ttl{86400};
    static constexpr std::chrono::seconds retryInterval{300};

    // `filePath` is the cache file (its folder is created on the first save);
    // empty for none.
    CurrencyRateStore(QString filePath, std::shared_ptr<Clock> clock, Fetch fetch);

    std::optional<CurrencyRateSnapshot> load();
    // Writes the snapshot's JSON form to the cache file; failures ignored.
    void save(const CurrencyRateSnapshot &snapshot) const;

private:
    std::optional<CurrencyRateSnapshot> readCacheFile() const;

    const QString m_filePath;
    const std::shared_ptr<Clock> m_clock;
    const Fetch m_fetch;
    std::mutex m_mutex;
    std::optional<CurrencyRateSnapshot> m_memory;
    std::optional<QDateTime> m_lastAttempt;
};

// The latest rates from the service at `serviceBase` (its path "/latest"),
// within 10 seconds, stamped with `clock`'s date: nothing unless the answer
// is a 200 of 1 byte to 512 KiB that decodes (decodeLatestRates).
std::optional<CurrencyRateSnapshot> fetchLatestRates(const HttpFetcher &http, const QUrl &serviceBase,
                                                     const Clock &clock);

// The service's reply: a JSON object whose "base" is a text and whose "rates"
// is an object of numbers (other members ignored; anything else fails).
// Nothing as well when the base or the rates are empty.
std::optional<CurrencyRateSnapshot> decodeLatestRates(const QByteArray &body, const QDateTime &fetchedAt);

} // namespace quorin
