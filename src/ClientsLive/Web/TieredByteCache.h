#pragma once

#include "Core/Clock.h"
#include "Core/LruByteCache.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

// Bytes by key in three tiers: memory, then a disk folder of one file per key
// that stays fresh for a time, then a fetch. A key whose fetch failed is
// neither fetched again nor read from disk in this run, until bytes are kept
// for it (a stale or unreadable file is no failure).
//
// Thread-safe; the lock is never held while a file is read or written or a
// fetch runs, so other keys are served meanwhile (two lookups of one uncached
// key both fetch, and the later answer wins). A fetch that fails after bytes
// were kept for its key while it ran marks nothing failed. Memory and the
// failed set are bounded by bytes, least recently used out first; bytes
// evicted from memory come back from their disk copy.
class TieredByteCache {
public:
    using Fetch = std::function<std::optional<QByteArray>()>;
    using Accepts = std::function<bool(const QByteArray &bytes)>;

    struct Parameters {
        // The disk cache's folder, created on the first write; empty for none.
        QString directory;
        std::shared_ptr<Clock> clock;
        // How long a disk file stays fresh after it was written.
        std::chrono::seconds ttl;
        qint64 memoryBytes;
        qint64 failedBytes;
        // Which bytes are kept (in memory and on disk); all when empty.
        Accepts accepts;
    };

    explicit TieredByteCache(Parameters parameters);

    // The bytes of `key`: from memory; else, unless its fetch failed in this
    // run, from the fresh disk file `fileName` (then kept in memory); else
    // from `fetch`, kept as keep() does, or remembered as failed when it
    // gives nothing.
    std::optional<QByteArray> get(const QString &key, const QString &fileName, const Fetch &fetch);
    // From memory, else from the fresh disk file `fileName` (then kept in
    // memory), whether or not the key's fetch failed.
    std::optional<QByteArray> cached(const QString &key, const QString &fileName);
    // Keeps accepted bytes for `key` in memory and on disk, and forgets an
    // earlier failure; anything else is ignored.
    void keep(const QString &key, const QString &fileName, const QByteArray &bytes);

    // The bytes of the file at `path` when it is fresh and not empty.
    std::optional<QByteArray> readFresh(const QString &path) const;
    // Where `fileName` lies in the folder; empty without a folder.
    QString path(const QString &fileName) const;

private:
    std::optional<QByteArray> fromDisk(const QString &key, const QString &fileName);
    // Ends one of the key's fetches counted in m_fetching; a failure is
    // remembered unless keep() ran for the key meanwhile.
    void fetchEnded(const QString &key, bool failed);

    // The keys whose fetches are under way: how many, and whether bytes were
    // kept for the key since the first of them began.
    struct Fetching {
        int count = 0;
        bool kept = false;
    };

    const Parameters m_parameters;
    std::mutex m_mutex;
    LruByteCache<QString, QByteArray> m_memory;
    LruByteCache<QString, bool> m_failed;
    std::map<QString, Fetching> m_fetching;
};

} // namespace quorin
