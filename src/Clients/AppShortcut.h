#pragma once

#include <QString>

#include <array>

namespace quorin {

// The program's global shortcuts.
enum class AppShortcut {
    activatePanel,    // show or hide the panel
    nextPinboard,     // show the panel on the next tab
    previousPinboard, // show the panel on the previous tab
};

inline constexpr std::array<AppShortcut, 3> allAppShortcuts{AppShortcut::activatePanel, AppShortcut::nextPinboard,
                                                            AppShortcut::previousPinboard};

// The name under which the shortcut is registered and stored: the case name.
QString rawKey(AppShortcut shortcut);

} // namespace quorin
