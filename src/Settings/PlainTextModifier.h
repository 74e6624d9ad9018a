#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// The modifier key that, held while picking, pastes one item as plain text.
enum class PlainTextModifier { shift, option };

template<>
struct OptionCases<PlainTextModifier> {
    static constexpr std::array rawValues{"shift", "option"};
};

// The key's name as the desktop writes it: "Shift", "Alt".
QString symbol(PlainTextModifier modifier);

} // namespace quorin
