#include "ClientsLive/Web/TieredByteCache.h"

#include "ClientsLive/Web/CacheFiles.h"

namespace quorin {

TieredByteCache::TieredByteCache(Parameters parameters)
    : m_parameters(std::move(parameters))
    , m_memory(m_parameters.memoryBytes)
    , m_failed(m_parameters.failedBytes)
{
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
    if (std::optional<QByteArray> onDisk = fromDisk(key, fileName))
        return onDisk;
    std::optional<QByteArray> fetched = fetch();
    if (!fetched) {
        const std::lock_guard lock(m_mutex);
        m_failed.insert(key, true, textEntryCost(key));
        return std::nullopt;
    }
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
        m_failed.remove(key);
    }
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
