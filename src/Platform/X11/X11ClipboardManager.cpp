/*
 * Acts as the clipboard manager by owning CLIPBOARD_MANAGER on a connection of its own. create()
 * leaves an existing manager alone, takes the selection at a timestamp from the server, checks
 * that the take held, and announces itself with a MANAGER message on the root window. Requests are
 * read through a socket notifier by drain(). TARGETS and TIMESTAMP are answered at once;
 * SAVE_TARGETS from the clipboard owner's client is queued and reported through saveRequested with
 * a callback, and answer() sends the notify later. Losing the selection, or destruction, fails
 * every queued request.
 */
#include "Platform/X11/X11ClipboardManager.h"

#include "Platform/X11/X11ClipboardWatcher.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <array>

namespace quorin {

namespace {

constexpr char managerSelection[] = "CLIPBOARD_MANAGER";
// How long the server may take to tell the time the selection is taken at.
constexpr std::chrono::seconds timestampWait{5};

// A timestamp from the server: the time of a property change on `window`,
// which must select property changes.
std::optional<xcb_timestamp_t> serverTime(X11Connection &connection, xcb_window_t window)
{
    const xcb_atom_t property = connection.atom("_QUORIN_CLIPBOARD_MANAGER");
    // Appending zero bytes changes nothing but still makes the server send a PropertyNotify that
    // carries its current time.
    xcb_change_property(connection.get(), XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, nullptr);
    connection.flush();
    const auto deadline = std::chrono::steady_clock::now() + timestampWait;
    // Unrelated events read while waiting are dropped; after five seconds without the notify there
    // is no time.
    while (auto event = connection.waitForEvent(deadline)) {
        if (eventType(event.get()) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
        if (notify->window == window && notify->atom == property)
            return notify->time;
    }
    return std::nullopt;
}

// Whether two resources belong to one client: the server hands each client
// its own range of identifiers.
bool sameClient(const xcb_setup_t *setup, xcb_window_t a, xcb_window_t b)
{
    // With a mask of 0x001fffff, windows 0x04a00003 and 0x04a1ffff both leave 0x04a00000 above the
    // mask, so they count as one client's.
    return (a & ~setup->resource_id_mask) == (b & ~setup->resource_id_mask);
}

} // namespace

std::unique_ptr<X11ClipboardManager> X11ClipboardManager::create(X11ClipboardWatcher *watcher,
                                                                 const QByteArray &displayName)
{
    if (!watcher)
        return nullptr;
    auto connection = X11Connection::open(displayName);
    if (!connection)
        return nullptr;
    xcb_connection_t *c = connection->get();
    const xcb_atom_t selection = connection->atom(managerSelection);
    // Asked twice: before taking, to leave a present manager alone, and after, to confirm the
    // take; a failed reply counts as no owner.
    const auto owner = [&] {
        XcbPtr<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    };
    // Another manager is left in peace.
    if (owner() != XCB_WINDOW_NONE)
        return nullptr;

    const xcb_window_t window = xcb_generate_id(c);
    const quint32 eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A 1x1 input-only window off-screen that selects property changes, so that serverTime() can
    // get a timestamp through it.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    const std::optional<xcb_timestamp_t> time = serverTime(*connection, window);
    if (!time)
        return nullptr;
    // The same time is kept for TIMESTAMP answers and the announcement.
    xcb_set_selection_owner(c, window, selection, *time);
    // The server ignores a claim older than the selection's last change, and another client may
    // have taken it in between; either way no manager is made.
    if (owner() != window)
        return nullptr;

    // Manager selections announce a new owner to the root window's clients.
    xcb_client_message_event_t announcement{};
    announcement.response_type = XCB_CLIENT_MESSAGE;
    announcement.format = 32;
    announcement.window = connection->root();
    announcement.type = connection->atom("MANAGER");
    announcement.data.data32[0] = *time;
    // data32 carries the timestamp, the selection atom and the owning window, in that order.
    announcement.data.data32[1] = selection;
    announcement.data.data32[2] = window;
    xcb_send_event(c, 0, connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&announcement));
    connection->flush();
    return std::unique_ptr<X11ClipboardManager>(new X11ClipboardManager(std::move(connection), window, *time, watcher));
}

X11ClipboardManager::X11ClipboardManager(std::unique_ptr<X11Connection> connection, xcb_window_t window,
                                         xcb_timestamp_t acquired, X11ClipboardWatcher *watcher)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_acquired(acquired)
    , m_watcher(watcher)
{
    m_notifier = std::make_unique<QSocketNotifier>(m_connection->fileDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ClipboardManager::drain);
    // Requests may have come while the selection was being taken.
    drain();
}

X11ClipboardManager::~X11ClipboardManager()
{
    giveUp();
    // With a broken connection nothing more can be sent, so cleanup ends once the pending requests
    // have been failed.
    if (m_connection->hasError())
        return;
    // The window takes the selection with it, if it is still ours; a round
    // trip, and it is free before anyone looks for a manager next.
    xcb_connection_t *c = m_connection->get();
    xcb_destroy_window(c, m_window);
    XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void X11ClipboardManager::drain()
{
    // pollForEvent takes only what has arrived, so drain() never blocks; the flush then sends
    // every reply queued in the loop at once.
    while (auto event = m_connection->pollForEvent()) {
        switch (eventType(event.get())) {
        case XCB_SELECTION_REQUEST:
            handleRequest(*reinterpret_cast<const xcb_selection_request_event_t *>(event.get()));
            break;
        case XCB_SELECTION_CLEAR:
            // Another manager took over.
            giveUp();
            break;
        default:
            break;
        }
    }
    m_connection->flush();
}

void X11ClipboardManager::handleRequest(const xcb_selection_request_event_t &event)
{
    // A requestor that names no property is an old one: the target stands in.
    const Request request{m_nextRequest++, event.requestor, event.target,
                          event.property != XCB_ATOM_NONE ? event.property : event.target, event.time};
    xcb_connection_t *c = m_connection->get();
    // Refused when no longer managing, or when the request names another window or another
    // selection.
    if (!m_managing || event.owner != m_window || event.selection != m_connection->atom(managerSelection))
        return notify(request, false);

    if (event.target == m_connection->atom("TARGETS")) {
        const std::array<xcb_atom_t, 3> targets{m_connection->atom("TARGETS"), m_connection->atom("TIMESTAMP"),
                                                m_connection->atom("SAVE_TARGETS")};
        // Three 32-bit atoms, replacing whatever the property held.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                            quint32(targets.size()), targets.data());
        return notify(request, true);
    }
    if (event.target == m_connection->atom("TIMESTAMP")) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_INTEGER, 32, 1,
                            &m_acquired);
        return notify(request, true);
    }
    if (event.target != m_connection->atom("SAVE_TARGETS"))
        return notify(request, false);

    // Only the clipboard's owner hands its contents over.
    const qint64 count = m_watcher->changeCount();
    const xcb_window_t owner = m_watcher->owner();
    // Accepted only from the client that owns the clipboard, compared by resource-id range; no
    // owner means a refusal.
    if (owner == XCB_WINDOW_NONE || !sameClient(xcb_get_setup(c), owner, request.requestor))
        return notify(request, false);
    m_pending.push_back(request);
    // The callback holds a QPointer and the id: once the manager is gone, or the request has
    // already been answered or failed by giveUp(), calling it does nothing.
    Q_EMIT saveRequested(count, [self = QPointer<X11ClipboardManager>(this), id = request.id](bool kept) {
        if (self)
            self->answer(id, kept);
    });
}

void X11ClipboardManager::answer(quint64 id, bool kept)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(), [id](const Request &request) { return request.id == id; });
    if (found == m_pending.end())
        return;
    const Request request = *found;
    m_pending.erase(found);
    // A side-effect target: done is told by an empty value of type NULL.
    if (kept)
        xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            m_connection->atom("NULL"), 32, 0, nullptr);
    // A refusal sends property None.
    notify(request, kept);
    m_connection->flush();
}

void X11ClipboardManager::notify(const Request &request, bool succeeded)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = m_connection->atom(managerSelection);
    event.target = request.target;
    event.property = succeeded ? request.property : xcb_atom_t(XCB_ATOM_NONE);
    // Sent with an empty event mask, so it goes to the client that created the requestor window.
    xcb_send_event(m_connection->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
}

void X11ClipboardManager::giveUp()
{
    // From here on handleRequest() refuses every request.
    m_managing = false;
    // exchange() empties the queue first, so a later answer() for these ids finds nothing.
    for (const Request &request : std::exchange(m_pending, {}))
        notify(request, false);
    m_connection->flush();
}

} // namespace quorin
