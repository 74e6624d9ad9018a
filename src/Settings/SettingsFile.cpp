/*
 * Wraps a QSettings object so that each read, write and sync happens under one mutex. Each write
 * reaches disk at once unless a batch is open.
 */
#include "Settings/SettingsFile.h"

#include "Core/Logging.h"

#include <QSettings>

namespace quorin {

SettingsFile::SettingsFile(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{}

SettingsFile::~SettingsFile() = default;

std::optional<QVariant> SettingsFile::value(const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    // contains() tells an absent key from one that is present, so callers can tell "never stored"
    // from a stored value.
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

void SettingsFile::write(const QString &key, const QVariant &value)
{
    const std::lock_guard lock(m_mutex);
    if (!value.isValid()) {
        // Removing a key that is already absent returns early, so no sync runs and the file stays
        // untouched.
        if (!m_settings->contains(key))
            return;
        m_settings->remove(key);
    } else {
        m_settings->setValue(key, value);
    }
    if (!m_batching)
        syncLocked();
}

void SettingsFile::beginBatch()
{
    const std::lock_guard lock(m_mutex);
    m_batching = true;
}

void SettingsFile::endBatch()
{
    const std::lock_guard lock(m_mutex);
    // The flag is cleared before syncing, so later writes sync one by one again; endBatch syncs
    // even when no write happened.
    m_batching = false;
    syncLocked();
}

void SettingsFile::syncLocked()
{
    m_settings->sync();
    // A failed sync is only logged; callers get no sign of it.
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcSettings).noquote() << "Could not write preferences to" << m_settings->fileName();
}

QString SettingsFile::fileName() const
{
    const std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace quorin
