/*
 * Snapshots Qt's screens into a ScreenLayout and answers which screen a point or rectangle falls
 * on. When no screen matches, the primary screen is used, then the first, and nothing only when
 * the list is empty.
 */
#include "ScreenGeometry/ScreenLayout.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorin {

namespace {

// Edges as the pointer sees them: the left and top edges belong to a
// screen, the right and bottom edges to its neighbour.
bool holds(const QRectF &frame, QPointF point)
{
    // Half-open edges: with screens side by side over x 0–1920 and 1920–3840, x = 1920 belongs to
    // the second.
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
           && point.y() < frame.bottom();
}

} // namespace

ScreenLayout ScreenLayout::current()
{
    ScreenLayout layout;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The index the screen is about to get; it stays unset if the primary is not among the
        // listed screens.
        if (screen == primary)
            layout.primaryIndex = layout.screens.size();
        layout.screens.append(ScreenArea{QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    }
    return layout;
}

std::optional<ScreenArea> ScreenLayout::mainScreen() const
{
    // An index outside the list is ignored, since tests can fill the struct by hand.
    if (primaryIndex && *primaryIndex >= 0 && *primaryIndex < screens.size())
        return screens.at(*primaryIndex);
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

std::optional<ScreenArea> ScreenLayout::screenContaining(QPointF point) const
{
    for (const ScreenArea &screen : screens) {
        if (holds(screen.frame, point))
            return screen;
    }
    return mainScreen();
}

std::optional<ScreenArea> ScreenLayout::screenIntersecting(const QRectF &rect) const
{
    for (const ScreenArea &screen : screens) {
        if (screen.frame.intersects(rect))
            return screen;
    }
    return mainScreen();
}

} // namespace quorin
