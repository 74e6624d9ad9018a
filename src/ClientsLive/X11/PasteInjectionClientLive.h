#pragma once

#include "Clients/PasteInjectionClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// The paste keystroke through XTEST: focus goes back to the window the panel
// remembered (waiting at most 300 ms for the window manager), held modifiers
// are released, then the keystroke it was given is pressed (Ctrl with the
// layout's key for "v", with Shift for a terminal emulator, or Shift+Insert:
// X11KeyInjector). When the remembered window is gone, or is not the active
// window then, nothing is pressed and postCommandV fails with focusMoved.
// postCommandV blocks for that wait, so it runs off the GUI thread, over a
// connection of its own, one call at a time. X11 has no secure keyboard entry
// to report. `desktop` may be null (no display): postCommandV then fails with
// eventCreationFailed.
PasteInjectionClient livePasteInjectionClient(std::shared_ptr<X11Desktop> desktop);

} // namespace quorin
