/*
 * Serves bytes from memory, then from a fresh disk file, then from a caller's fetch, taking the
 * mutex only around cache updates. A count of running fetches per key lets keep() mark a key as
 * kept, so a failure that ends later is not recorded.
 */
#include "ClientsLive/Web/TieredByteCache.h"

#include "ClientsLive/Web/CacheFiles.h"

namespace quorin {

TieredByteCache::TieredByteCache(Parameters parameters)
    : m_parameters(std::move(parameters))
    , m_memory(m_parameters.memoryBytes)
    , m_failed(m_parameters.failedBytes)
{
    // readFresh dereferences the clock on every disk read.
    Q_ASSERT(m_parameters.clock);
}

std::optional<QByteArray> TieredByteCache::get(const QString &key, const QString &fileName, const Fetch &fetch)
{
    {
        const std::lock_guard lock(m_mutex);
        if (std::optional<QByteArray> remembered = m_memory.get(key))
            return remembered;
        if (m_failed.contains(key))
            return std::nullopt;
    }
    // The disk read runs without the lock, and a hit is copied into memory by fromDisk.
    if (std::optional<QByteArray> onDisk = fromDisk(key, fileName))
        return onDisk;
    {
        const std::lock_guard lock(m_mutex);
        // The fetch is counted before it runs, so a keep() during it sets the flag in this entry.
        ++m_fetching[key].count;
    }
    std::optional<QByteArray> fetched;
    try {
        fetched = fetch();
    } catch (...) {
        // An exception ends the count without recording a failure, so the entry does not linger,
        // and the exception is then rethrown.
        fetchEnded(key, /*failed=*/false);
        throw;
    }
    if (!fetched) {
        fetchEnded(key, /*failed=*/true);
        return std::nullopt;
    }
    fetchEnded(key, /*failed=*/false);
    // keep() runs after fetchEnded, when the entry may already be gone; it still clears any
    // failure.
    keep(key, fileName, *fetched);
    return fetched;
}

std::optional<QByteArray> TieredByteCache::cached(const QString &key, const QString &fileName)
{
    {
        const std::lock_guard lock(m_mutex);
        if (std::optional<QByteArray> remembered = m_memory.get(key))
            return remembered;
    }
    return fromDisk(key, fileName);
}

void TieredByteCache::keep(const QString &key, const QString &fileName, const QByteArray &bytes)
{
    if (m_parameters.accepts && !m_parameters.accepts(bytes))
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(key, bytes, textEntryCost(key, bytes.size()));
        // Bytes kept for a key override an earlier failure, so get() may serve it again.
        m_failed.remove(key);
        if (const auto fetching = m_fetching.find(key); fetching != m_fetching.end())
            fetching->second.kept = true;
    }
    // The file is written after the lock is released.
    CacheFiles::write(m_parameters.directory, path(fileName), bytes);
}

std::optional<QByteArray> TieredByteCache::readFresh(const QString &path) const
{
    return CacheFiles::readFresh(path, m_parameters.clock->now(), m_parameters.ttl);
}

QString TieredByteCache::path(const QString &fileName) const
{
    return CacheFiles::inside(m_parameters.directory, fileName);
}

void TieredByteCache::fetchEnded(const QString &key, bool failed)
{
    const std::lock_guard lock(m_mutex);
    const auto fetching = m_fetching.find(key);
    Q_ASSERT(fetching != m_fetching.end());
    // Bytes kept while the fetch ran are newer than its failure.
    if (failed && !fetching->second.kept)
        m_failed.insert(key, true, textEntryCost(key));
    // The entry is erased when its last fetch ends, so the kept flag resets for later fetches.
    if (--fetching->second.count == 0)
        m_fetching.erase(fetching);
}

std::optional<QByteArray> TieredByteCache::fromDisk(const QString &key, const QString &fileName)
{
    std::optional<QByteArray> onDisk = readFresh(path(fileName));
    if (onDisk) {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(key, *onDisk, textEntryCost(key, onDisk->size()));
    }
    return onDisk;
}

} // namespace quorin
