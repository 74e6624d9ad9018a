#pragma once

#include "Core/Clock.h"
#include "Core/LruByteCache.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

class HttpFetcher;

// The icons of web sites by host: in memory, then in a disk cache of one
// file per host that stays fresh for seven days, then "https://<host>/favicon.ico".
// A host whose fetch failed is not fetched again in this run (a stale or
// unreadable file is no failure).
//
// Thread-safe; the lock is never held while an icon is fetched, so other
// hosts are served meanwhile (two lookups of one uncached host both fetch).
// Memory and the failed set are bounded by bytes, least recently used out
// first; an icon evicted from memory comes back from its disk copy.
class FaviconStore {
public:
    using Fetch = std::function<std::optional<QByteArray>(const QUrl &url)>;

    static constexpr std::chrono::seconds ttl{604800};
    static constexpr qint64 memoryBudget = qint64(8) << 20;
    static constexpr qint64 failedBudget = qint64(4) << 20;

    // `directory` is the disk cache's folder, created on the first write;
    // empty for none.
    FaviconStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes = memoryBudget,
                 qint64 failedBytes = failedBudget);

    // The icon of `host` (white space around it and letter case ignored).
    std::optional<QByteArray> favicon(const QString &host);
    // The bytes of the host's cache file when it is fresh and not empty.
    std::optional<QByteArray> readDiskCache(const QString &normalizedHost) const;

    // Letters and digits (in the Unicode sense), "." and "-" kept, every
    // other character "_", then ".ico".
    static QString cacheFileName(const QString &normalizedHost);

private:
    QString cachePath(const QString &normalizedHost) const;

    const QString m_directory;
    const std::shared_ptr<Clock> m_clock;
    const Fetch m_fetch;
    std::mutex m_mutex;
    LruByteCache<QString, QByteArray> m_memory;
    LruByteCache<QString, bool> m_failed;
};

// The icon at `url` when it is a public web address (each redirect too),
// within 5 seconds: the body of a 200 answer of 1 byte to 512 KiB, not
// checked to be an image.
std::optional<QByteArray> fetchFavicon(const HttpFetcher &http, const QUrl &url);

} // namespace quorin
