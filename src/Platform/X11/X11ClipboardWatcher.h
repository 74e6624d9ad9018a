#pragma once

#include "Platform/X11/X11Connection.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorin {

// The clipboard's change count: a counter raised on every change of the
// selection's owner that XFixes reports (a new owner, the owner's window
// destroyed, the owner's connection closed), the owner as of that count, and
// which changes were an owner going away.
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
    // The selection's owner as of the notifications counted so far
    // (XCB_WINDOW_NONE when nobody owns it).
    xcb_window_t owner() const { return m_owner; }

Q_SIGNALS:
    void changed(qint64 count);
    // The owner went away without giving the selection up: its window was
    // destroyed or its connection closed (an application that quit or was
    // killed). `ownedAtCount` is the count while it owned the selection; the
    // count is one higher now. Emitted after `changed`, for each such change
    // among the notifications taken in. An owner that gives the selection up
    // itself (sets no owner) or that another client takes it from does not
    // go away in this sense.
    void ownerGone(qint64 ownedAtCount);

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
