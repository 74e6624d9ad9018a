#pragma once

#include "Clients/CarbonKeys.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace quorin {

// The stored global shortcuts: one preferences entry per shortcut name under
// keyPrefix + name, holding the shortcut's JSON text, or "false" for a
// shortcut the user cleared although it has a default. GUI thread only.
class ShortcutStore {
public:
    static constexpr char keyPrefix[] = "shortcuts/";

    explicit ShortcutStore(std::shared_ptr<QSettings> settings);

    // The stored shortcut; nothing for a missing entry, "false" or text that is
    // not a stored shortcut.
    std::optional<StoredShortcut> shortcut(const QString &name) const;
    bool hasEntry(const QString &name) const;

    // Writes `initial` only when no entry of any kind exists for `name`.
    void storeDefault(const QString &name, const StoredShortcut &initial);

    // Stores a recorded shortcut; clearing stores "false" when the name has a
    // default (so that it is not written again at the next start) and removes
    // the entry otherwise.
    void store(const QString &name, const std::optional<StoredShortcut> &shortcut, bool hasDefault);

private:
    QString key(const QString &name) const { return QLatin1String(keyPrefix) + name; }

    std::shared_ptr<QSettings> m_settings;
};

} // namespace quorin
