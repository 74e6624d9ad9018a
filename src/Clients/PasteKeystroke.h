#pragma once

namespace quorin {

// The keystroke that pastes into a window.
enum class PasteKeystroke {
    // Ctrl+V, the paste key of ordinary applications.
    ctrlV,
    // Ctrl+Shift+V: terminal emulators take Ctrl+V for a control character
    // sent to the program running in them.
    ctrlShiftV,
    // Shift+Insert, which pastes the PRIMARY selection: terminals that take
    // neither Ctrl+V nor Ctrl+Shift+V as a paste. Quorin then owns PRIMARY
    // as well as the clipboard.
    shiftInsert,
};

} // namespace quorin
