#pragma once

#include <QRect>
#include <QSize>

namespace quorin {

// Where a popover of `size` goes for an anchor (a card's or a chip's frame
// on the screen), within `available` (the anchor screen's available area):
// above the anchor, centred on it, `gap` apart (room for the arrow); below
// it when there is no room above; kept `margin` inside the area, and clamped
// to it when there is room on neither side.
QRect popoverPlacement(const QRect &anchor, const QSize &size, const QRect &available, int gap = 8, int margin = 8);

} // namespace quorin
