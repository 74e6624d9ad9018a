#pragma once

#include "Clients/Subscription.h"

#include <QtGlobal>

#include <functional>

namespace quorin {

// What Quorin's floating windows ask of the window system.
struct WindowSystemClient {
    // Whether a compositing manager runs: without one, what should be
    // translucent shows black, so windows keep a solid look. GUI thread.
    std::function<bool()> isCompositingManagerRunning;
    // Keeps the native top-level `window` out of taskbars and pagers. The
    // window manager forgets this whenever the window is hidden: call it
    // before each show. GUI thread.
    std::function<void(quintptr window)> keepOutOfTaskbars;
    // Calls `onChange` each time the native top-level `window` gains (true)
    // or loses (false) the keyboard focus, as the window system reports it,
    // in order and at once, until the subscription ends. An empty
    // subscription when the window system cannot tell; nothing is called
    // then. Keyboard grabs (a popup of the window, a global hot key) are no
    // change. GUI thread.
    std::function<Subscription(quintptr window, std::function<void(bool focused)> onChange)> watchFocus;
};

struct WindowSystemClientKey {
    using Value = WindowSystemClient;
    static constexpr const char *name = "windowSystemClient";
    // Reports each call; no compositing manager runs, and focus changes
    // cannot be told.
    static WindowSystemClient testValue();
};

} // namespace quorin
