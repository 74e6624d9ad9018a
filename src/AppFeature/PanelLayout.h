#pragma once

namespace quorin {

// The panel's card layout, chosen once at start.
enum class PanelLayout {
    standard,
    expandedCards,
};

} // namespace quorin
