#pragma once

#include "Platform/X11/X11Connection.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorin {

// The clipboard's change count: a counter raised on every change of the
// selection's owner that XFixes reports (a new owner, the owner's window
// destroyed, the owner's connection closed), and the owner as of that count.
// Every rise of the count emits `changed`: notifications arrive on the
// connection's socket, and those that come in with a reply the watcher waits
// for are taken in right after it, so none waits unseen for a later look.
// Lives on the GUI thread with a connection of its own.
class X11ClipboardWatcher : public QObject {
    Q_OBJECT

public:
    // Nothing when the display cannot be reached or lacks XFixes.
    static std::unique_ptr<X11ClipboardWatcher> create(const QByteArray &displayName = {},
                                                       const QByteArray &selection = "CLIPBOARD");
    ~X11ClipboardWatcher() override;

    // The count, after taking in every notification the server has sent.
    qint64 changeCount();
    // The count after the notifications that have already arrived, without
    // asking the server: cheap enough for a poll twice a second. A change
    // still in flight shows at a later call.
    qint64 arrivedChangeCount();
    // The selection's owner as of the notifications counted so far
    // (XCB_WINDOW_NONE when nobody owns it).
    xcb_window_t owner() const { return m_owner; }

Q_SIGNALS:
    void changed(qint64 count);

private:
    X11ClipboardWatcher(std::unique_ptr<X11Connection> connection, xcb_window_t window, quint8 firstEvent,
                        xcb_window_t owner);
    void drain();

    std::unique_ptr<X11Connection> m_connection;
    xcb_window_t m_window;
    quint8 m_firstEvent;
    std::unique_ptr<QSocketNotifier> m_notifier;
    qint64 m_count = 0;
    xcb_window_t m_owner;
};

} // namespace quorin
