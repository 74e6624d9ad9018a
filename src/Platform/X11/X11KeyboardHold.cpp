#include "Platform/X11/X11KeyboardHold.h"

#include "Core/Logging.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QWindow>

namespace quorin {

X11KeyboardHold::X11KeyboardHold(xcb_connection_t *connection, std::chrono::milliseconds bound)
    : m_connection(connection)
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(bound);
    connect(&m_bound, &QTimer::timeout, this, [this] {
        qCWarning(lcHotkeys).noquote() << QStringLiteral("The keys typed after the hot key were dropped: %1 held, "
                                                         "and no window took them")
                                              .arg(m_held.size());
        release(nullptr);
    });
}

X11KeyboardHold::~X11KeyboardHold()
{
    release(nullptr);
}

bool X11KeyboardHold::begin(xcb_timestamp_t time)
{
    if (m_holding)
        return true;
    if (!m_connection)
        return false;
    if (!m_window) {
        // Out of sight and out of the window manager's hands: mapped, it is
        // there at once, as a grab needs its window to be.
        m_window = std::make_unique<QWindow>();
        m_window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowDoesNotAcceptFocus);
        m_window->setGeometry(-32, -32, 1, 1);
        m_window->setTitle(QStringLiteral("Quorin Keys"));
    }
    m_window->show();
    XcbPtr<xcb_grab_keyboard_reply_t> grabbed(
        xcb_grab_keyboard_reply(m_connection,
                                xcb_grab_keyboard(m_connection, 0, xcb_window_t(m_window->winId()), time,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr));
    if (!grabbed || grabbed->status != XCB_GRAB_STATUS_SUCCESS) {
        qCWarning(lcHotkeys) << "Could not hold the keyboard for the panel:" << (grabbed ? int(grabbed->status) : -1);
        m_window->hide();
        return false;
    }
    m_holding = true;
    QCoreApplication::instance()->installEventFilter(this);
    m_bound.start();
    return true;
}

void X11KeyboardHold::release(QObject *receiver)
{
    if (!m_holding)
        return;
    m_holding = false;
    m_bound.stop();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    m_window->hide();
    // Keys still on their way, typed before the keyboard went back, come
    // after these to the window that has the focus: the order holds.
    const std::vector<std::unique_ptr<QKeyEvent>> held = std::exchange(m_held, {});
    const QPointer<QObject> to(receiver);
    for (const std::unique_ptr<QKeyEvent> &key : held) {
        if (!to)
            break;
        QCoreApplication::sendEvent(to, key.get());
    }
}

bool X11KeyboardHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!m_holding || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !qobject_cast<QWindow *>(watched))
        return false;
    // Where Qt delivers a key first: kept, and seen by nothing else.
    m_held.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(event->clone())));
    return true;
}

} // namespace quorin
