#pragma once

#include "Clients/HotkeyClient.h"
#include "Platform/X11/X11GlobalHotkeys.h"

#include <memory>

namespace quorin {

// The default of "activatePanel": Super+Shift+V.
inline constexpr StoredShortcut defaultActivatePanelShortcut{9, 4608};

// The three global shortcuts over the registry (which lives on the GUI
// thread). The first stream of a shortcut declares it: "activatePanel" with
// Super+Shift+V, stored only when the preferences hold no entry yet, the
// others without a default. Each call of events is a stream of its own. The
// recorders of the settings window store, clear and pause through the same
// registry.
HotkeyClient liveHotkeyClient(std::shared_ptr<X11GlobalHotkeys> hotkeys);

} // namespace quorin
