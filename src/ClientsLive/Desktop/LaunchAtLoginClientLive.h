#pragma once

#include "Clients/LaunchAtLoginClient.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace quorin {

// Where the login item lives and what it starts.
struct AutostartSetup {
    // The XDG autostart entry: $XDG_CONFIG_HOME/autostart/org.quorin.Quorin.desktop.
    QString entryPath;
    // The program the entry starts: this executable.
    QString executable;
    // The user's hicolor icon theme ($XDG_DATA_HOME/icons/hicolor), where the
    // entry's icon goes; nothing is installed when empty.
    QString iconTheme;
    // Shows a folder to the user (QDesktopServices::openUrl).
    std::function<void(const QUrl &folder)> openFolder;

    static AutostartSetup standard();
};

// The login item as an XDG autostart entry:
// - status: enabled while the entry exists as an application entry that
//   neither carries Hidden=true nor X-GNOME-Autostart-enabled=false (what the
//   desktop's own settings write to switch it off); disabled otherwise.
//   requiresApproval never occurs on Linux. Read afresh on every call.
// - setEnabled(true) writes the entry (atomically; the program's path quoted
//   as the Desktop Entry rules ask), replacing one the user switched off,
//   and installs the application icon it names in the hicolor theme
//   (<size>x<size>/apps/org.quorin.Quorin.png, 16 to 512 pixels);
//   setEnabled(false) removes it. A failure throws serviceFailed with the
//   system's text.
// - openLoginItemsSettings shows the autostart folder.
// GUI thread.
LaunchAtLoginClient liveLaunchAtLoginClient(AutostartSetup setup = AutostartSetup::standard());

} // namespace quorin
