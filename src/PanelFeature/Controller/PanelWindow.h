#pragma once

#include <QEasingCurve>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;
class QWindow;

namespace quorin {

// The floating panel's window as the panel controller drives it: what it
// shows, where it is, its slides, whether it is shown and whether it has the
// keyboard focus. Frames are in Qt's global coordinates. The live one is
// FloatingPanel; tests use a fake that ends a slide when they want. GUI
// thread.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    // Shows `content` filling the window; the window keeps it.
    virtual void setContent(std::unique_ptr<QWidget> content) = 0;

    virtual QRectF frame() const = 0;
    // Each of these stops a slide under way.
    virtual void setFrame(const QRectF &frame) = 0;
    // Moves the frame to `frame` over `duration` along `curve`; `completion`
    // (when given) runs when the slide reaches its end, not when it is
    // stopped.
    virtual void slide(const QRectF &frame, std::chrono::milliseconds duration, const QEasingCurve &curve,
                       std::function<void()> completion) = 0;
    virtual void stopSlide() = 0;

    // Whether the window is on the screen (also while it slides out).
    virtual bool isOnScreen() const = 0;
    // Shows the window above the others and gives it the keyboard focus.
    virtual void orderFrontAndMakeKey() = 0;
    // Gives the keyboard focus back to the window shown.
    virtual void makeKey() = 0;
    virtual void orderOut() = 0;

    // Whether the keyboard focus is in the window itself, so that key presses
    // are the panel's (not a popup's of it, nor another window's).
    virtual bool isKeyWindow() const = 0;
    // Whether the window, or a popup of its own, holds the focus.
    virtual bool holdsFocus() const = 0;
    // The native window, which the panel's own windows stay above; none for
    // a window the window system does not show.
    virtual QWindow *nativeWindow() const { return nullptr; }

    // Run when the window gains the keyboard focus, and when it loses it
    // (once per loss, after the window has handled it). Set by the owner.
    std::function<void()> onBecomeKey;
    std::function<void()> onResignKey;
};

} // namespace quorin
