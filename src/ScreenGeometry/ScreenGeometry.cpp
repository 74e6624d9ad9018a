/*
 * Places Quorin's floating windows by working in y-up coordinates and converting with flipped,
 * which mirrors a frame about the main screen's bottom edge. Each placement picks a screen from
 * the ScreenLayout, takes its visible frame in y-up form, positions the frame against it, and
 * flips the result back into a Qt y-down frame.
 */
#include "ScreenGeometry/ScreenGeometry.h"

namespace quorin::ScreenGeometry {

namespace {

constexpr double overlayMargin = 18;
constexpr double offscreenGap = 12;
constexpr double hudLift = 380;

// The y-down bottom edge of the main screen: the y-up origin's height.
double flipReference(const ScreenLayout &layout)
{
    // Example: a main frame (0, 0, 1920, 1080) gives 1080; with no screen the fallback height 900
    // is used.
    if (const auto main = layout.mainScreen())
        return main->frame.bottom();
    return fallbackVisibleFrame.height();
}

// The visible frame of `screen`, y-up; the fallback area without a screen.
QRectF visibleFrameUp(const std::optional<ScreenArea> &screen, const ScreenLayout &layout)
{
    return screen ? flipped(screen->visibleFrame, layout) : fallbackVisibleFrame;
}

} // namespace

QRectF flipped(const QRectF &frame, const ScreenLayout &layout)
{
    // Example with reference 1080: y-down (0, 100, 200, 50) becomes y-up y = 1080 - 100 - 50 =
    // 930, and flipping again gives 100.
    return QRectF(frame.x(), flipReference(layout) - frame.y() - frame.height(), frame.width(), frame.height());
}

QRectF remoteCopyOverlayFrame(const ScreenLayout &layout, QPointF pointer, QSizeF size)
{
    const QRectF visible = visibleFrameUp(layout.screenContaining(pointer), layout);
    // In y-up coordinates top() is the lower edge on screen, so the card sits 18 above the visible
    // bottom and 18 left of its right edge.
    const QRectF resting(visible.right() - size.width() - overlayMargin, visible.top() + overlayMargin, size.width(),
                         size.height());
    return flipped(resting, layout);
}

QRectF remoteCopyOverlayOffscreenFrame(const ScreenLayout &layout, UniversalClipboardCardThrowDirection direction,
                                       const QRectF &frame)
{
    const QRectF visible = visibleFrameUp(layout.screenIntersecting(frame), layout);
    // Only x changes, so the frame keeps its size and vertical position through the two flips.
    QRectF target = flipped(frame, layout);
    switch (direction) {
    case UniversalClipboardCardThrowDirection::right:
        target.moveLeft(visible.right() + offscreenGap);
        break;
    case UniversalClipboardCardThrowDirection::left:
        target.moveLeft(visible.left() - frame.width() - offscreenGap);
        break;
    }
    return flipped(target, layout);
}

PanelFrames panelFrames(const ScreenLayout &layout, QPointF pointer, double panelHeight)
{
    const QRectF visible = visibleFrameUp(layout.screenContaining(pointer), layout);
    const QRectF end(visible.left(), visible.top(), visible.width(), panelHeight);
    // One panel height below the end frame, so the slide-in starts just under the visible area.
    const QRectF start = end.translated(0, -panelHeight);
    return PanelFrames{flipped(start, layout), flipped(end, layout)};
}

QRectF panelSlideOutFrame(const QRectF &frame)
{
    // In y-down coordinates adding the height moves the frame down.
    return frame.translated(0, frame.height());
}

QRectF hudFrame(const ScreenLayout &layout, QPointF pointer, QSizeF size)
{
    const QRectF visible = visibleFrameUp(layout.screenContaining(pointer), layout);
    const QRectF frame(visible.center().x() - size.width() / 2, visible.top() + hudLift, size.width(), size.height());
    return flipped(frame, layout);
}

} // namespace quorin::ScreenGeometry
