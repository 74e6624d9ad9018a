#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace quorin {

class X11Connection;

// The server's core keyboard mapping (keycode -> keysyms), read afresh so that
// a layout switched with setxkbmap is seen at once.
struct X11KeyboardMapping {
    xcb_keycode_t minKeycode = 8;
    int keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> keysyms; // keysymsPerKeycode entries per keycode

    static X11KeyboardMapping read(xcb_connection_t *connection);
    static X11KeyboardMapping read(X11Connection &connection);

    // Every keycode that types `keysym`: first those where it is the unshifted
    // symbol of the first group, then the shifted one, then (unless
    // `firstGroupOnly`) any other column.
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym, bool firstGroupOnly = false) const;
    std::optional<xcb_keycode_t> keycodeFor(xcb_keysym_t keysym) const;
    // The unshifted symbol of the first group that `keycode` types; nothing
    // for a key without one.
    std::optional<xcb_keysym_t> firstLevelKeysym(xcb_keycode_t keycode) const;
};

// The keys bound to each modifier (Shift, Lock, Control, Mod1..Mod5).
struct X11ModifierMapping {
    int keycodesPerModifier = 0;
    std::vector<xcb_keycode_t> keycodes; // 8 * keycodesPerModifier, zero for unused

    static X11ModifierMapping read(xcb_connection_t *connection);
    static X11ModifierMapping read(X11Connection &connection);

    bool isModifierKey(xcb_keycode_t keycode) const;
    // The modifier mask bit whose keys include one that types `keysym` (e.g.
    // Num_Lock); 0 when none does.
    quint16 maskFor(const X11KeyboardMapping &keyboard, xcb_keysym_t keysym) const;
};

} // namespace quorin
