#pragma once

#include "Clients/WindowSystemClient.h"

namespace quorin {

// Asks the X server through Qt's own connection: whether a compositing
// manager owns _NET_WM_CM_S0, the taskbar and pager states of Quorin's
// windows, and their focus changes event by event (X11FocusEvents). Off X11
// no compositing manager runs, nothing is set and focus is not watched.
WindowSystemClient liveWindowSystemClient();

} // namespace quorin
