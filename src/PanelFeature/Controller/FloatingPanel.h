#pragma once

#include "Clients/WindowSystemClient.h"
#include "PanelFeature/Controller/PanelWindow.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace quorin {

// The window that holds the panel of clipboard items: frameless, above the
// other windows, out of taskbars and pagers, and able to take the keyboard
// focus (X11 has no window that takes keys without being activated). 800 by
// 360 until the controller places it. Its backdrop is a semi-transparent
// fill where a compositing manager runs, solid without one. Its focus is the
// window system's, event by event: Qt reports a loss late, and not at all
// when the window gets the focus back in its next showing before that. Made
// once by the panel controller and kept for the life of the program. GUI
// thread.
class FloatingPanel final : public QWidget, public PanelWindow {
    Q_OBJECT

public:
    // The window's title, by which window-manager rules and tests find it.
    static constexpr const char *title = "Quorin Panel";

    explicit FloatingPanel(WindowSystemClient windowSystem);
    ~FloatingPanel() override;

    void setContent(std::unique_ptr<QWidget> content) override;
    QRectF frame() const override;
    void setFrame(const QRectF &frame) override;
    void slide(const QRectF &frame, std::chrono::milliseconds duration, const QEasingCurve &curve,
               std::function<void()> completion) override;
    void stopSlide() override;
    bool isOnScreen() const override;
    void orderFrontAndMakeKey() override;
    void makeKey() override;
    void orderOut() override;
    bool isKeyWindow() const override;
    bool holdsFocus() const override;
    QWindow *nativeWindow() const override { return windowHandle(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setFocused(bool focused);

    const WindowSystemClient m_windowSystem;
    const bool m_translucent;
    // Whether the window has the keyboard focus, as the window system last
    // said; from Qt's activation only where the window system cannot tell.
    bool m_focused = false;
    Subscription m_focusWatch;
    QPointer<QWidget> m_content;
    QPointer<QPropertyAnimation> m_slide;
};

} // namespace quorin
