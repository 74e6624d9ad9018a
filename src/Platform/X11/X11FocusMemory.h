#pragma once

#include "Platform/X11/X11Connection.h"

#include <chrono>
#include <memory>

namespace quorin {

// Remembers the window that was active before Quorin's panel took the focus,
// and gives the focus back to it. X11 has no non-activating panel, so the
// panel calls remember() as it opens; pasting and hiding call restore().
// GUI thread only.
class X11FocusMemory {
public:
    explicit X11FocusMemory(std::shared_ptr<X11Connection> connection);

    // Remembers the active window (nothing when there is none).
    void remember();
    xcb_window_t rememberedWindow() const { return m_window; }
    void forget() { m_window = XCB_WINDOW_NONE; }

    // Activates the remembered window if it still exists and is not active
    // already, then waits up to `maxWait` for the window manager to report it
    // active. True when it is active at the end.
    bool restore(std::chrono::milliseconds maxWait = std::chrono::milliseconds(300));

private:
    std::shared_ptr<X11Connection> m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

} // namespace quorin
