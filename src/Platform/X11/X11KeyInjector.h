#pragma once

#include "Clients/PasteKeystroke.h"
#include "Platform/X11/X11Connection.h"

#include <memory>

namespace quorin {

// Synthesised keystrokes through the XTEST extension, over a connection used
// by one thread at a time.
class X11KeyInjector {
public:
    // The key code of "v" on a US layout, used when the layout has none.
    static constexpr xcb_keycode_t fallbackVKeycode = 55;
    static constexpr xcb_keycode_t fallbackControlKeycode = 37;
    static constexpr xcb_keycode_t fallbackShiftKeycode = 50;
    static constexpr xcb_keycode_t fallbackInsertKeycode = 118;

    explicit X11KeyInjector(std::shared_ptr<X11Connection> connection);

    bool isAvailable();

    // The key code that types "v" in the current layout, or the fallback.
    xcb_keycode_t vKeycode();

    enum class Posted {
        yes,
        noXTest,        // the extension is missing
        targetInactive, // another window is active
    };

    // Releases every held modifier key, then posts `keystroke` (Ctrl+V,
    // Ctrl+Shift+V or Shift+Insert), provided that `target` is the active
    // window just before: nothing is posted into another.
    Posted postPaste(PasteKeystroke keystroke, xcb_window_t target);

private:
    std::shared_ptr<X11Connection> m_connection;
};

} // namespace quorin
