#pragma once

namespace quorin {

// The size of the panel's cards, chosen once at start: it sets the panel's
// height and is handed unchanged to the cards.
enum class PanelCardLayout {
    standard,
    expanded,
};

} // namespace quorin
