/*
 * Runs the panel window: the constructor picks a translucent or solid backdrop from whether a
 * compositing manager runs, and subscribes to the window system's focus reports. setContent keeps
 * one content widget sized to the window, and slide keeps at most one geometry animation in
 * m_slide. setFrame, orderOut and the destructor stop any slide first, so its completion never
 * runs after the window was moved or hidden. Focus lives in m_focused, fed by the watch or, while
 * the watch is inactive, by Qt's activation events, and each real change fires onBecomeKey or
 * onResignKey once.
 */
#include "PanelFeature/Controller/FloatingPanel.h"

#include "PanelFeature/Style/PanelMaterial.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

namespace quorin {

FloatingPanel::FloatingPanel(WindowSystemClient windowSystem)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_windowSystem(std::move(windowSystem))
    , m_translucent(m_windowSystem.isCompositingManagerRunning())
{
    setWindowTitle(QString::fromLatin1(title));
    PanelMaterial::prepare(*this, m_translucent);
    setFocusPolicy(Qt::StrongFocus);
    resize(800, 360);
    // The queued call has the panel as its context object, so Qt drops it if the panel is
    // destroyed before the event loop reaches it.
    m_focusWatch = m_windowSystem.watchFocus(winId(), [this](bool focused) {
        // After Qt's own handling of the event.
        QMetaObject::invokeMethod(
            this, [this, focused] { setFocused(focused); }, Qt::QueuedConnection);
    });
}

FloatingPanel::~FloatingPanel()
{
    stopSlide();
}

void FloatingPanel::setContent(std::unique_ptr<QWidget> content)
{
    // The old content is hidden and freed later, not at once, because this call may come from one
    // of its own events.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Reparenting hands ownership to the panel; m_content is a QPointer, so it reads null if the
    // widget is deleted elsewhere.
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    m_content = content.release();
}

QRectF FloatingPanel::frame() const
{
    return QRectF(geometry());
}

void FloatingPanel::setFrame(const QRectF &frame)
{
    stopSlide();
    setGeometry(frame.toRect());
}

void FloatingPanel::slide(const QRectF &frame, std::chrono::milliseconds duration, const QEasingCurve &curve,
                          std::function<void()> completion)
{
    stopSlide();
    // No start value is set, so the animation runs from the current geometry; parented to the
    // panel, it is freed with it at the latest.
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setEndValue(frame.toRect());
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(curve);
    // The finished connection has the panel as context, which is what lets stopSlide remove it
    // with disconnect(this).
    connect(animation, &QAbstractAnimation::finished, this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    m_slide = animation;
    // DeleteWhenStopped frees the animation on finishing or stopping, which also clears m_slide.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingPanel::stopSlide()
{
    // A stopped animation emits no finished(): its completion does not run.
    if (m_slide) {
        m_slide->disconnect(this);
        m_slide->stop();
    }
}

bool FloatingPanel::isOnScreen() const
{
    return isVisible();
}

void FloatingPanel::orderFrontAndMakeKey()
{
    // The window manager forgets the taskbar states each time it is hidden.
    if (!isVisible())
        m_windowSystem.keepOutOfTaskbars(winId());
    show();
    raise();
    activateWindow();
}

void FloatingPanel::makeKey()
{
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void FloatingPanel::orderOut()
{
    stopSlide();
    hide();
}

bool FloatingPanel::isKeyWindow() const
{
    // A popup of the panel takes Qt's focus window; keys are then the popup's.
    return holdsFocus() && QGuiApplication::focusWindow() == windowHandle();
}

bool FloatingPanel::holdsFocus() const
{
    return isVisible() && m_focused;
}

void FloatingPanel::setFocused(bool focused)
{
    // Repeated reports of the same state are dropped, so each callback fires once per change.
    if (m_focused == focused)
        return;
    m_focused = focused;
    if (focused) {
        if (onBecomeKey)
            onBecomeKey();
    } else if (onResignKey) {
        onResignKey();
    }
}

bool FloatingPanel::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool handled = QWidget::event(event);
    // Qt's own handling runs first; its activation events count only when the window-system watch
    // is not active.
    if (!m_focusWatch.isActive() && (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate))
        setFocused(type == QEvent::WindowActivate);
    return handled;
}

void FloatingPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Zero radius: the panel's backdrop has square corners.
    PanelMaterial::paint(painter, QRectF(rect()), m_translucent, 0);
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    if (m_content)
        m_content->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace quorin
