#pragma once

#include "Platform/X11/DesktopEntries.h"
#include "Platform/X11/X11Windows.h"

#include <memory>
#include <optional>

namespace quorin {

// Names the application behind a window by its desktop-entry id: the entry
// whose StartupWMClass= or id matches the window's class, else the one that
// starts the process's executable (without arguments, when several do: the
// application rather than its settings); failing both, the lower-cased
// WM_CLASS class, then the process name. Thread-safe.
class AppIdResolver {
public:
    explicit AppIdResolver(std::shared_ptr<DesktopEntries> entries = DesktopEntries::shared(),
                           QString procRoot = QStringLiteral("/proc"));

    std::optional<QString> applicationId(const X11ClientInfo &client) const;

private:
    QStringList executableNames(qint64 pid) const;
    std::optional<QString> processName(qint64 pid) const;

    std::shared_ptr<DesktopEntries> m_entries;
    QString m_procRoot;
};

} // namespace quorin
