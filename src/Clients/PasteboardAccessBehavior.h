#pragma once

namespace quorin {

// The desktop's setting for Quorin's access to the clipboard. X11 has no such
// setting: the live value is always platformDefault.
enum class PasteboardAccessBehavior {
    platformDefault, // the desktop's default behaviour
    ask,             // the user is asked before Quorin reads the clipboard
    alwaysAllow,     // reading is always allowed
    alwaysDeny,      // reading is always refused
};

} // namespace quorin
