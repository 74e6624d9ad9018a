#pragma once

#include "ClientsLive/Web/TieredByteCache.h"
#include "Core/Clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class HttpFetcher;

// The icons of web sites by host: in memory, then in a disk cache of one
// file per host that stays fresh for seven days, then "https://<host>/favicon.ico"
// (a TieredByteCache). A host whose fetch failed is not fetched again in
// this run (a stale or unreadable file is no failure). Thread-safe.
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

    // Letters and digits (in the Unicode sense), "." and "-" kept, every
    // other character "_", then ".ico".
    static QString cacheFileName(const QString &normalizedHost);

private:
    const Fetch m_fetch;
    TieredByteCache m_cache;
};

// The icon at `url` when it is a public web address (each redirect too),
// within 5 seconds: the body of a 200 answer of 1 byte to 512 KiB, not
// checked to be an image.
std::optional<QByteArray> fetchFavicon(const HttpFetcher &http, const QUrl &url);

} // namespace quorin
