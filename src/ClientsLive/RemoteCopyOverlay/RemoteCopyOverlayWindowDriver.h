#pragma once

#include <QEasingCurve>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>

namespace quorin {

class RemoteCopyOverlayView;

// The incoming-copy card's window, as the presenter drives it: what it
// shows, where it is, how opaque, and its slides. Frames are in Qt's global
// coordinates. The live one is RemoteCopyOverlayWindow; tests use a fake.
// GUI thread.
class RemoteCopyOverlayWindowDriver {
public:
    virtual ~RemoteCopyOverlayWindowDriver() = default;

    // Shows `view` in place of the card shown so far.
    virtual void setView(std::unique_ptr<RemoteCopyOverlayView> view) = 0;
    virtual QRectF frame() const = 0;
    // Each of these stops a slide under way.
    virtual void setFrame(const QRectF &frame) = 0;
    virtual void setOpacity(double opacity) = 0;
    // Moves the frame and fades the opacity together, over `duration` along
    // `curve`; stops a slide under way. `completion` runs when the slide
    // reaches its end, not when it is stopped.
    virtual void animate(const QRectF &frame, double opacity, std::chrono::milliseconds duration,
                         const QEasingCurve &curve, std::function<void()> completion) = 0;
    // Shows the window above the others without activating Quorin or taking
    // the focus.
    virtual void orderFrontWithoutActivating() = 0;
    virtual void orderOut() = 0;
};

} // namespace quorin
