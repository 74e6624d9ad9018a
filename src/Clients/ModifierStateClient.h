#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorin {

// The state of the modifier keys, and what a key is under them.
struct ModifierStateClient {
    // Whether Ctrl is held now. GUI thread.
    std::function<bool()> isCommandPressed;
    // The digit 1 to 9 that the physical key with this native key code types
    // on the current layout, unshifted or shifted (Shift+1 is still 1);
    // nothing for any other key. GUI thread.
    std::function<std::optional<int>(quint32 nativeKeyCode)> digitOfKey;
};

struct ModifierStateClientKey {
    using Value = ModifierStateClient;
    static constexpr const char *name = "modifierStateClient";
    static ModifierStateClient testValue();
};

} // namespace quorin
