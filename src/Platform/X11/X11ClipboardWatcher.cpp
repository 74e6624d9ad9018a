/*
 * Counts changes of one X selection's owner as XFixes reports them, on a connection and hidden
 * window of its own. create() checks for XFixes, makes the window, subscribes it to owner changes
 * and only then reads the current owner. The constructor ties the connection's socket to drain().
 * drain() takes in queued notifications, raises the count, records the owner, and emits changed
 * once and then ownerGone for each owner that went away. changeCount() first forces a round trip
 * so that drain() sees every notification sent before the call.
 */
#include "Platform/X11/X11ClipboardWatcher.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

#include <vector>

namespace quorin {

// Yields nullptr when the display cannot be opened, the server lacks XFixes, or the version query
// gets no reply.
std::unique_ptr<X11ClipboardWatcher> X11ClipboardWatcher::create(const QByteArray &displayName,
                                                                 const QByteArray &selection)
{
    auto connection = X11Connection::open(displayName);
    if (!connection)
        return nullptr;
    xcb_connection_t *c = connection->get();
    // The extension's first_event is kept because the server assigns extension event codes, and
    // drain() needs it to recognise XFixes notifications.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return nullptr;
    // XFixes expects the client to negotiate a version before it sends other requests of the
    // extension, so this query comes first.
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version)
        return nullptr;

    // The 1×1 input-only window at -1,-1 only serves as the target of the selection notifications,
    // and the shown code never maps it.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selectionAtom = connection->atom(selection);
    xcb_xfixes_select_selection_input(c, window, selectionAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after selecting the notifications: a change in between arrives as
    // one and brings the owner up to date.
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom), nullptr));
    // When the owner query fails, the owner starts as XCB_WINDOW_NONE.
    return std::unique_ptr<X11ClipboardWatcher>(new X11ClipboardWatcher(
        std::move(connection), window, extension->first_event, owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE)));
}

X11ClipboardWatcher::X11ClipboardWatcher(std::unique_ptr<X11Connection> connection, xcb_window_t window,
                                         quint8 firstEvent, xcb_window_t owner)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_firstEvent(firstEvent)
    , m_owner(owner)
{
    // The notifier fires when the socket has data; drain() then reads everything libxcb can parse
    // without blocking.
    m_notifier = std::make_unique<QSocketNotifier>(m_connection->fileDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ClipboardWatcher::drain);
    // Notifications that came in with the replies create() waited for sit in
    // the connection's queue, which the socket no longer signals.
    drain();
}

X11ClipboardWatcher::~X11ClipboardWatcher() = default;

qint64 X11ClipboardWatcher::changeCount()
{
    // A round trip makes sure every notification the server sent before now
    // has arrived; then take them all in.
    XcbPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection->get(), xcb_get_input_focus(m_connection->get()), nullptr));
    drain();
    return m_count;
}

void X11ClipboardWatcher::drain()
{
    // Comparing against `before` emits changed once per drain, with the latest count, however many
    // notifications arrived.
    const qint64 before = m_count;
    // Counts are gathered first so that every ownerGone follows the single changed emission.
    std::vector<qint64> gone;
    while (auto event = m_connection->pollForEvent()) {
        // Any other event on this connection is dropped.
        if (eventType(event.get()) != m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
        if (notify->window != m_window)
            continue;
        // Example: the count is 3 and the owner's client closes. 3 goes into `gone` and the count
        // becomes 4, so changed(4) is emitted, then ownerGone(3).
        if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_WINDOW_DESTROY
            || notify->subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE)
            gone.push_back(m_count);
        ++m_count;
        m_owner = notify->owner;
    }
    if (m_count != before)
        Q_EMIT changed(m_count);
    for (const qint64 ownedAtCount : gone)
        Q_EMIT ownerGone(ownedAtCount);
}

} // namespace quorin
