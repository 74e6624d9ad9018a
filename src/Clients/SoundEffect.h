#pragma once

namespace quorin {

// The program's two sounds.
enum class SoundEffect {
    paste, // a pick was pasted into the active window
    copy,  // a pick or a converted image ended on the clipboard only
};

} // namespace quorin
