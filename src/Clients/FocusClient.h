#pragma once

#include "Clients/PasteKeystroke.h"

#include <chrono>
#include <functional>

namespace quorin {

// The window the user was working in before Quorin's panel took the keyboard
// focus. X11 has no panel that stays out of the focus, so the panel remembers
// that window as it opens and gives the focus back to it.
struct FocusClient {
    // Remembers the active window (none when no window is active). GUI thread.
    std::function<void()> remember;
    // Activates the remembered window, unless it no longer exists, and waits at
    // most `maximumWait` for the window manager to report it active; true when
    // it is active at the end. Blocks for the wait: any thread, one at a time.
    std::function<bool(std::chrono::milliseconds maximumWait)> restore;
    // Asks for the remembered window to be activated, unless it no longer
    // exists, without waiting. GUI thread.
    std::function<void()> giveBack;
    // The keystroke that pastes into the remembered window (Ctrl+V when none
    // is remembered). GUI thread.
    std::function<PasteKeystroke()> rememberedWindowPasteKeystroke;
};

struct FocusClientKey {
    using Value = FocusClient;
    static constexpr const char *name = "focusClient";
    // Reports each call; nothing is remembered, restore answers false and every
    // window pastes with Ctrl+V.
    static FocusClient testValue();
};

} // namespace quorin
