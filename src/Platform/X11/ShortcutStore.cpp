/*
 * Keeps global shortcuts in a shared QSettings, one entry per name under the key prefix. Reads
 * accept only string or byte-array values and parse them as JSON, and every write is followed by
 * sync() so the entry reaches storage at once.
 */
#include "Platform/X11/ShortcutStore.h"

#include <QSettings>

namespace quorin {

ShortcutStore::ShortcutStore(std::shared_ptr<QSettings> settings) : m_settings(std::move(settings))
{}

std::optional<StoredShortcut> ShortcutStore::shortcut(const QString &name) const
{
    const QVariant value = m_settings->value(key(name));
    // An entry of any other type, such as a number, gives nothing without being parsed.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return StoredShortcut::fromJson(value.toString());
}

bool ShortcutStore::hasEntry(const QString &name) const
{
    return m_settings->contains(key(name));
}

void ShortcutStore::storeDefault(const QString &name, const StoredShortcut &initial)
{
    if (!hasEntry(name)) {
        m_settings->setValue(key(name), initial.toJson());
        m_settings->sync();
    }
}

void ShortcutStore::store(const QString &name, const std::optional<StoredShortcut> &shortcut, bool hasDefault)
{
    if (shortcut)
        m_settings->setValue(key(name), shortcut->toJson());
    else if (hasDefault)
        m_settings->setValue(key(name), QStringLiteral("false"));
    else
        m_settings->remove(key(name));
    m_settings->sync();
}

} // namespace quorin
