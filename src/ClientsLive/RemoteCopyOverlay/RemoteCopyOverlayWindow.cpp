/*
 * Shows the incoming-copy card in a frameless, always-on-top tool window that appears without
 * being activated and never takes the focus. The constructor makes the host translucent only when
 * a compositing manager runs. On every resize, CardHost stretches each child that is not a window
 * of its own to fill it, and, when opaque, cuts rounded corners with a mask. setView reparents
 * each new card into the host and retires the previous one. setFrame, setOpacity and animate each
 * stop any running slide first, so at most one animation group drives geometry and opacity at a
 * time.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayWindow.h"

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayView.h"
#include "Platform/X11/X11WindowHints.h"

#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QRegion>

namespace quorin {

namespace {

constexpr qreal cornerRadius = 12;

// The top-level widget: its one child, the card, fills it.
class CardHost final : public QWidget {
public:
    explicit CardHost(bool translucent)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::NoDropShadowWindowHint)
        , m_translucent(translucent)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground, translucent);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QString::fromLatin1(RemoteCopyOverlayWindow::title));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The card follows the host's size this way, including at each step of a geometry slide.
        for (QObject *child : children()) {
            if (auto *widget = qobject_cast<QWidget *>(child); widget && widget->isWindow() == false)
                widget->setGeometry(rect());
        }
        if (!m_translucent) {
            // Rounded corners without a compositing manager.
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
            // The rounded rectangle is flattened to an integer polygon; pixels outside it are not
            // shown. It is rebuilt at each resize because it depends on the size.
            setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        QWidget::resizeEvent(event);
    }

private:
    bool m_translucent;
};

} // namespace

RemoteCopyOverlayWindow::RemoteCopyOverlayWindow()
    : m_window(std::make_unique<CardHost>(X11WindowHints::compositingManagerRunning()))
{
    // The starting size uses the card's fixed width; the presenter's setFrame or animate replaces
    // it later.
    m_window->resize(RemoteCopyOverlayView::cardWidth, 84);
    // winId() creates the native window, which the desktop hint needs.
    X11WindowHints::showOnAllDesktops(m_window->winId());
}

RemoteCopyOverlayWindow::~RemoteCopyOverlayWindow()
{
    // Halts a running slide before m_window, the group's parent, is destroyed along with it.
    stopSlide();
}

void RemoteCopyOverlayWindow::setView(std::unique_ptr<RemoteCopyOverlayView> view)
{
    if (m_view) {
        // Events of the old card may still be under way.
        m_view->hide();
        // hide() removes the old card from view at once; deletion waits for the event loop.
        m_view->deleteLater();
    }
    view->setParent(m_window.get());
    // CardHost's resizeEvent sizes children only on later resizes, so the new card is fitted here.
    view->setGeometry(m_window->rect());
    view->show();
    // The host widget now owns the card through parenting; m_view becomes null if the card is
    // deleted.
    m_view = view.release();
}

QRectF RemoteCopyOverlayWindow::frame() const
{
    return QRectF(m_window->geometry());
}

void RemoteCopyOverlayWindow::setFrame(const QRectF &frame)
{
    stopSlide();
    // toRect() rounds each coordinate, so an x of 10.6 becomes 11.
    m_window->setGeometry(frame.toRect());
}

void RemoteCopyOverlayWindow::setOpacity(double opacity)
{
    stopSlide();
    m_window->setWindowOpacity(opacity);
}

void RemoteCopyOverlayWindow::animate(const QRectF &frame, double opacity, std::chrono::milliseconds duration,
                                      const QEasingCurve &curve, std::function<void()> completion)
{
    stopSlide();
    // Parented to the window, so the group cannot outlive it.
    auto *slide = new QParallelAnimationGroup(m_window.get());
    // Only end values are set, so each property animates from its current value.
    for (const auto &[property, target] :
         {std::pair<QByteArray, QVariant>("geometry", frame.toRect()), {"windowOpacity", opacity}}) {
        auto *animation = new QPropertyAnimation(m_window.get(), property, slide);
        animation->setEndValue(target);
        // Durations beyond int range are truncated by this conversion.
        animation->setDuration(int(duration.count()));
        animation->setEasingCurve(curve);
        slide->addAnimation(animation);
    }
    // m_window is the context object, so the lambda is dropped with the window. finished is not
    // emitted by stop(), so completion runs only when the slide reaches its end.
    QObject::connect(slide, &QAbstractAnimation::finished, m_window.get(), [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    m_slide = slide;
    // DeleteWhenStopped deletes the group once it stops or finishes, which clears the QPointer
    // m_slide.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void RemoteCopyOverlayWindow::orderFrontWithoutActivating()
{
    // _NET_WM_DESKTOP is read again each time the window is mapped.
    if (!m_window->isVisible())
        X11WindowHints::showOnAllDesktops(m_window->winId());
    m_window->show();
    // raise() after show() puts the window above windows mapped earlier.
    m_window->raise();
}

void RemoteCopyOverlayWindow::orderOut()
{
    m_window->hide();
}

void RemoteCopyOverlayWindow::stopSlide()
{
    if (m_slide)
        m_slide->stop();
}

} // namespace quorin
