#pragma once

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
};

struct WindowSystemClientKey {
    using Value = WindowSystemClient;
    static constexpr const char *name = "windowSystemClient";
    // Reports each call; no compositing manager runs.
    static WindowSystemClient testValue();
};

} // namespace quorin
