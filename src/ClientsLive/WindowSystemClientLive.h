#pragma once

#include "Clients/WindowSystemClient.h"

namespace quorin {

// Asks the X server through Qt's own connection: whether a compositing
// manager owns _NET_WM_CM_S0, and the taskbar and pager states of Quorin's
// windows. Off X11 no compositing manager runs and nothing is set.
WindowSystemClient liveWindowSystemClient();

} // namespace quorin
