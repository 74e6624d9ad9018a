#pragma once

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayWindowDriver.h"

#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

namespace quorin {

// The card's window: a frameless tool window that stays on top, on every
// desktop, never takes the focus and is never activated by showing it. It is
// translucent where a compositing manager runs; without one it is opaque with
// rounded corners cut by a mask. Created once, never destroyed before the
// program ends. GUI thread.
class RemoteCopyOverlayWindow final : public RemoteCopyOverlayWindowDriver {
public:
    // The window's title, by which window-manager rules and tests find it.
    static constexpr const char *title = "Quorin Incoming Copy";

    RemoteCopyOverlayWindow();
    ~RemoteCopyOverlayWindow() override;

    void setView(std::unique_ptr<RemoteCopyOverlayView> view) override;
    QRectF frame() const override;
    void setFrame(const QRectF &frame) override;
    void setOpacity(double opacity) override;
    void animate(const QRectF &frame, double opacity, std::chrono::milliseconds duration, const QEasingCurve &curve,
                 std::function<void()> completion) override;
    void orderFrontWithoutActivating() override;
    void orderOut() override;

    QWidget *widget() const { return m_window.get(); }

private:
    void stopSlide();

    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_view;
    QPointer<QParallelAnimationGroup> m_slide;
};

} // namespace quorin
