#pragma once

#include "Platform/X11/X11ConnectionOnDemand.h"
#include "Platform/X11/X11TerminalClasses.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace quorin {

// Remembers the window that was active before Quorin's panel took the focus,
// and gives the focus back to it. X11 has no non-activating panel, so the
// panel calls remember() as it opens; hiding gives the focus back and pasting
// restores it before the keystroke.
//
// Any thread: the connection (of its own, opened when the focus is first
// remembered) and the remembered window are used under one lock, which
// restore() releases while it waits. Without a connection to the server
// nothing is remembered.
class X11FocusMemory {
public:
    explicit X11FocusMemory(std::shared_ptr<X11ConnectionOnDemand> connection);

    // Remembers the active window (nothing when there is none), unless it is
    // a window of this process: the one remembered before stays then.
    void remember();
    xcb_window_t rememberedWindow() const;

    // Activates the remembered window if it still exists and is not active
    // already, then waits up to `maxWait` for the window manager to report it
    // active. True when it is active at the end.
    bool restore(std::chrono::milliseconds maxWait = std::chrono::milliseconds(300));
    // Asks for the remembered window to be activated if it still exists and is
    // not active already; does not wait.
    void giveBack();

    // The keystroke that pastes into the remembered window, by its WM_CLASS
    // class (Ctrl+V when none is remembered).
    PasteKeystroke rememberedWindowPasteKeystroke();

private:
    // Under the lock: activates the window unless it is gone or active already.
    // False when it is gone; `active` tells whether it is active already.
    bool activateRemembered(bool &active);

    mutable std::mutex m_mutex;
    const std::shared_ptr<X11ConnectionOnDemand> m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

} // namespace quorin
