#include "Sync/SyncKeyring.h"

#include <QFileInfo>

namespace quorin {

void SyncKeyring::setPassphrase(const QString &passphrase)
{
    const std::lock_guard lock(m_mutex);
    if (passphrase.isEmpty())
        m_pending.reset();
    else
        m_pending = Pending{passphrase, false};
}

void SyncKeyring::requestReset(const QString &passphrase)
{
    const std::lock_guard lock(m_mutex);
    m_pending = Pending{passphrase, true};
}

std::optional<SyncKeyring::Pending> SyncKeyring::pending() const
{
    const std::lock_guard lock(m_mutex);
    return m_pending;
}

void SyncKeyring::clearPending()
{
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
}

void SyncKeyring::dropReset()
{
    const std::lock_guard lock(m_mutex);
    if (m_pending && m_pending->reset)
        m_pending.reset();
}

bool SyncKeyring::hasKey() const
{
    const std::lock_guard lock(m_mutex);
    return QFileInfo::exists(m_file.path());
}

std::optional<RecordKey> SyncKeyring::storedKey() const
{
    const std::lock_guard lock(m_mutex);
    return m_file.read();
}

void SyncKeyring::storeKey(const RecordKey &key, const std::optional<SyncKeyFile::PlainRecords> &plainRecords)
{
    const std::lock_guard lock(m_mutex);
    m_file.write(key, plainRecords);
    m_skipped.clear();
}

std::optional<SyncKeyFile::PlainRecords> SyncKeyring::plainRecords() const
{
    const std::lock_guard lock(m_mutex);
    return m_file.plainRecords();
}

void SyncKeyring::recordSkipped(const QString &name)
{
    const std::lock_guard lock(m_mutex);
    m_skipped.insert(name);
}

int SyncKeyring::skippedCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_skipped.size());
}

void SyncKeyring::clearSkipped()
{
    const std::lock_guard lock(m_mutex);
    m_skipped.clear();
}

} // namespace quorin
