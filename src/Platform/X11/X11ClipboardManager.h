#pragma once

#include "Platform/X11/X11Connection.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quorin {

class X11ClipboardWatcher;

// Quorin as the desktop's clipboard manager: owns the CLIPBOARD_MANAGER
// selection (the freedesktop convention, announced as ICCCM manager
// selections are) and takes the SAVE_TARGETS requests that an application
// sends as it quits while it owns the clipboard. Each request is handed on
// with the clipboard's change count and is answered once: kept (the
// application may go, its contents stay) or not. Requests from a client that
// does not own the clipboard are refused at once, and so is every request
// still unanswered when the selection is lost or the manager goes.
//
// Lives on the GUI thread with a connection of its own; it never reads
// another application's data itself, so nothing in it blocks.
class X11ClipboardManager : public QObject {
    Q_OBJECT

public:
    // Answers one save request: true when the contents were kept.
    using Answer = std::function<void(bool kept)>;

    // Nothing when the display cannot be reached or another client already
    // manages the clipboard. `watcher` (which must outlive the manager) tells
    // the clipboard's owner and change count.
    static std::unique_ptr<X11ClipboardManager> create(X11ClipboardWatcher *watcher,
                                                       const QByteArray &displayName = {});
    // Gives the selection up (before Qt's own clipboard, at quit, looks for a
    // manager to hand Quorin's contents to) and refuses what is unanswered.
    ~X11ClipboardManager() override;

    bool isManaging() const { return m_managing; }

Q_SIGNALS:
    // The clipboard's owner asks to have its contents kept as it quits; it
    // owns the clipboard at change count `ownedAtCount`. `answer` must be
    // called once, on the GUI thread; the owner waits for it (a few seconds
    // at most).
    void saveRequested(qint64 ownedAtCount, quorin::X11ClipboardManager::Answer answer);

private:
    struct Request {
        quint64 id;
        xcb_window_t requestor;
        xcb_atom_t target;
        xcb_atom_t property;
        xcb_timestamp_t time;
    };

    X11ClipboardManager(std::unique_ptr<X11Connection> connection, xcb_window_t window, xcb_timestamp_t acquired,
                        X11ClipboardWatcher *watcher);
    void drain();
    void handleRequest(const xcb_selection_request_event_t &request);
    void answer(quint64 id, bool kept);
    // Sends the SelectionNotify of `request`: its property when `property`
    // is set, refused otherwise.
    void notify(const Request &request, bool succeeded);
    void giveUp();

    std::unique_ptr<X11Connection> m_connection;
    xcb_window_t m_window;
    xcb_timestamp_t m_acquired;
    X11ClipboardWatcher *m_watcher;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_managing = true;
    quint64 m_nextRequest = 0;
    std::vector<Request> m_pending;
};

} // namespace quorin
