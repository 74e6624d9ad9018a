#pragma once

#include <QtGlobal>

// Hints about Quorin's own windows, sent on Qt's connection to the X server.
// Each does nothing when Qt does not run on X11. GUI thread.
namespace quorin::X11WindowHints {

// Whether a compositing manager runs (it owns _NET_WM_CM_S0): without one,
// translucent windows show black where they should be clear.
bool compositingManagerRunning();

// Puts the native window `window` on every desktop: _NET_WM_DESKTOP set to
// 0xFFFFFFFF, read by the window manager when the window is mapped, and
// asked of the window manager as well for a window already mapped.
void showOnAllDesktops(quintptr window);

// Keeps the native window `window` out of taskbars and pagers:
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER added to the states
// it already has (the window manager drops the property whenever the window
// is hidden, so call it before each show), and asked of the window manager
// as well for a window already mapped.
void keepOutOfTaskbars(quintptr window);

} // namespace quorin::X11WindowHints
