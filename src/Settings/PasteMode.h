#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// How a pick from the panel is delivered. Never stored under a key of its
// own: the settings store derives it from the direct-paste preference.
enum class PasteMode {
    directPaste, // write the item to the clipboard, then send Ctrl+V to the active window
    copyOnly,    // write the item to the clipboard only; the user pastes by hand
};

template<>
struct OptionCases<PasteMode> {
    static constexpr std::array rawValues{"directPaste", "copyOnly"};
};

} // namespace quorin
