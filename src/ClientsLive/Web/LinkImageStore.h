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

// The preview images of links, keyed by the link's address (not the
// image's): in memory, then in a disk cache of one file per link that stays
// fresh for seven days, then fetched from the image address the caller
// knows (a TieredByteCache). A link whose fetch failed is not fetched again
// in this run unless its image arrives by store(). Thread-safe.
class LinkImageStore {
public:
    using Fetch = std::function<std::optional<QByteArray>(const QUrl &imageURL)>;

    static constexpr std::chrono::seconds ttl{604800};
    static constexpr qint64 memoryBudget = qint64(64) << 20;
    static constexpr qint64 failedBudget = qint64(4) << 20;

    // `directory` is the disk cache's folder, created on the first store;
    // empty for none.
    LinkImageStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes = memoryBudget,
                   qint64 failedBytes = failedBudget);

    // Nothing for a link that is not a public web address; else the cached
    // image, or the image fetched from `imageURL` (when it is public and the
    // link has not failed in this run).
    std::optional<QByteArray> image(const QUrl &link, const std::optional<QUrl> &imageURL);
    // From memory, else from a fresh disk copy (then kept in memory).
    std::optional<QByteArray> cachedImage(const QUrl &link);
    // Keeps a valid image (isValidLinkImage) for `link` in memory and on
    // disk, and forgets an earlier failure; anything else is ignored.
    void store(const QByteArray &bytes, const QUrl &link);
    // The bytes of a fresh, non-empty cache file.
    std::optional<QByteArray> readDiskCache(const QString &path) const;

    // The cache file of `link`: the SHA-256 of its address, then ".image".
    QString cacheFile(const QUrl &link) const;

private:
    const Fetch m_fetch;
    TieredByteCache m_cache;
};

// The bytes of a link image: 1 byte to 5 MiB, in a format the image decoder
// recognises from its header (HEIC included).
bool isValidLinkImage(const QByteArray &bytes);

// The image at `imageURL`, fetched when it is a public web address (each
// redirect too), with an 8-second deadline and a 5 MiB cap; nothing unless
// the answer is a 2xx valid link image.
std::optional<QByteArray> fetchLinkImage(const HttpFetcher &http, const QUrl &imageURL);

} // namespace quorin
