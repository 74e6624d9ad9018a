#pragma once

#include <functional>

namespace quorin {

// The state of the modifier keys.
struct ModifierStateClient {
    // Whether Ctrl is held now. GUI thread.
    std::function<bool()> isCommandPressed;
};

struct ModifierStateClientKey {
    using Value = ModifierStateClient;
    static constexpr const char *name = "modifierStateClient";
    static ModifierStateClient testValue();
};

} // namespace quorin
