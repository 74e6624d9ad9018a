#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace quorin {

// The preferences file behind a settings store: one QSettings object (INI
// format) behind a mutex, so that every preference may be read and written
// from any thread. Every write is synced to disk before it returns.
class SettingsFile {
public:
    explicit SettingsFile(std::unique_ptr<QSettings> settings);
    ~SettingsFile();

    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    // The object stored under `key`, or nothing when the key is absent.
    std::optional<QVariant> value(const QString &key) const;
    // Stores `value` under `key`; an invalid variant removes the key.
    void write(const QString &key, const QVariant &value);

    // While a store is being created, its migrations and defaults are
    // written together: writes are held in memory until endBatch() syncs
    // them to disk in one go.
    void beginBatch();
    void endBatch();

    QString fileName() const;

private:
    void syncLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    bool m_batching = false;
};

} // namespace quorin
