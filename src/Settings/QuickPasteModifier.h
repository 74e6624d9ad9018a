#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// The modifier key held together with a digit from 1 to 9 to paste the
// panel's card of that number. The stored texts keep their historical names:
// command is Ctrl, option is Alt and control is Super.
enum class QuickPasteModifier { command, option, control };

template<>
struct OptionCases<QuickPasteModifier> {
    static constexpr std::array rawValues{"command", "option", "control"};
};

// The key's name as the desktop writes it: "Ctrl", "Alt", "Super".
QString symbol(QuickPasteModifier modifier);

} // namespace quorin
