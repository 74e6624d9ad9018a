/*
 * Computes a popover's frame from its anchor, its size and the screen area, clamping where no side
 * has room.
 */
#include "PanelFeature/Popovers/PopoverPlacement.h"

#include <algorithm>

namespace quorin {

namespace {

// `start` moved into [low, high]; to `low` when the range is empty.
int clampedStart(int start, int low, int high)
{
    return high < low ? low : std::clamp(start, low, high);
}

} // namespace

QRect popoverPlacement(const QRect &anchor, const QSize &size, const QRect &available, int gap, int margin)
{
    const QRect room = available.adjusted(margin, margin, -margin, -margin);
    const int x =
        clampedStart(anchor.x() + (anchor.width() - size.width()) / 2, room.left(), room.right() + 1 - size.width());
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.bottom() + 1 + gap;
    int y = above;
    // Below is chosen only when the whole height fits there. Otherwise the frame is clamped into
    // the area: a 500-high popover in a 400-high room starts at room.top().
    if (above < room.top())
        y = below + size.height() <= room.bottom() + 1
                ? below
                : clampedStart(above, room.top(), room.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace quorin
