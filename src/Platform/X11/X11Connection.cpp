/*
 * Wraps one xcb connection together with the screen its display name selects. It provides atom
 * interning with a per-connection cache, batched atom-name lookups, property reads, and event
 * polling with an optional deadline. Two free functions reach Qt's own xcb connection through its
 * native interface, and tell whether a window id falls in that connection's resource-id range.
 */
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace quorin {

namespace {

// Atom names asked for at once: enough to hide the round trips, few enough
// that the requests and replies in flight stay small.
constexpr size_t atomNameBatch = 256;

} // namespace

// xcb_connect sets screenNumber from the display name (":0.1" gives 1). The loop walks the setup's
// screen list to that index, and a list too short for it closes the connection and yields nullptr.
std::unique_ptr<X11Connection> X11Connection::open(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A failed xcb_connect returns an error-state connection rather than null, and that object
    // still has to be released with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, it.data));
}

X11Connection::X11Connection(xcb_connection_t *connection, xcb_screen_t *screen)
    : m_connection(connection)
    , m_screen(screen)
{}

// m_screen points into setup data owned by the connection, so it must not be used once this runs.
X11Connection::~X11Connection()
{
    xcb_disconnect(m_connection);
}

int X11Connection::fileDescriptor() const
{
    return xcb_get_file_descriptor(m_connection);
}

// A cached name costs no round trip. A miss blocks on InternAtom with only_if_exists 0, so the
// server creates the atom if needed. A failure is not cached, so the next call asks again.
xcb_atom_t X11Connection::atom(const QByteArray &name)
{
    if (const auto it = m_atoms.constFind(name); it != m_atoms.constEnd())
        return *it;
    const auto cookie = xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData());
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    return reply->atom;
}

// All requests of a batch are sent before any reply is read, hiding the round trips. For 600 atoms
// the batches hold 256, 256 and 88. The result keeps input order, with one entry per atom, and an
// atom whose reply failed gets an empty name.
std::vector<QByteArray> X11Connection::atomNames(const std::vector<xcb_atom_t> &atoms)
{
    std::vector<QByteArray> names;
    names.reserve(atoms.size());
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(std::min(atoms.size(), atomNameBatch));
    for (size_t start = 0; start < atoms.size(); start += atomNameBatch) {
        const size_t end = std::min(atoms.size(), start + atomNameBatch);
        cookies.clear();
        for (size_t i = start; i < end; ++i)
            cookies.push_back(xcb_get_atom_name(m_connection, atoms[i]));
        for (const auto cookie : cookies) {
            xcb_generic_error_t *rawError = nullptr;
            XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, &rawError));
            const XcbPtr<xcb_generic_error_t> error(rawError);
            if (!reply) {
                names.emplace_back();
                continue;
            }
            names.emplace_back(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        }
    }
    return names;
}

std::optional<X11Property> X11Connection::property(xcb_window_t window, xcb_atom_t property, quint32 maxBytes,
                                                   bool remove)
{
    // The request length is in 32-bit units, rounded up: maxBytes 5 asks for 2 units (8 bytes),
    // and the default 1 << 26 asks for 1 << 24 units.
    const quint32 longLength = (maxBytes + 3) / 4;
    const auto cookie =
        xcb_get_property(m_connection, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
    xcb_generic_error_t *rawError = nullptr;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, &rawError));
    XcbPtr<xcb_generic_error_t> error(rawError);
    // A type of None means the property does not exist. A request error also yields nullopt, and
    // XcbPtr frees the error.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    X11Property result;
    result.type = reply->type;
    result.format = reply->format;
    result.bytesAfter = reply->bytes_after;
    const int length = xcb_get_property_value_length(reply.get());
    result.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    return result;
}

// Reads at most one 32-bit item and needs format 32 with at least 4 bytes. memcpy copies the value
// out whatever the alignment of the buffer.
std::optional<quint32> X11Connection::cardinalProperty(xcb_window_t window, xcb_atom_t property)
{
    const auto value = this->property(window, property, 4);
    if (!value || value->format != 32 || value->bytes.size() < 4)
        return std::nullopt;
    quint32 result = 0;
    std::memcpy(&result, value->bytes.constData(), 4);
    return result;
}

XcbPtr<xcb_generic_event_t> X11Connection::pollForEvent()
{
    return XcbPtr<xcb_generic_event_t>(xcb_poll_for_event(m_connection));
}

// Each pass checks the queue, then the connection's error state, then the deadline, and sleeps in
// poll() only when all three come up empty. An event that arrives during the sleep is picked up by
// the next xcb_poll_for_event.
XcbPtr<xcb_generic_event_t> X11Connection::waitForEvent(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (auto event = pollForEvent())
            return event;
        if (xcb_connection_has_error(m_connection))
            return nullptr;
        // duration_cast truncates, so 40.7 ms remaining becomes 40 and poll waits 41 ms. The +1
        // keeps the wait from ending just short of the deadline and spinning. Under 1 ms remaining
        // truncates to 0 and returns nullptr.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return nullptr;
        pollfd descriptor{fileDescriptor(), POLLIN, 0};
        // Wake at least every 100 ms so that a deadline is never missed by much.
        ::poll(&descriptor, 1, int(std::min<qint64>(remaining.count() + 1, 100)));
    }
}

void X11Connection::flush()
{
    xcb_flush(m_connection);
}

bool X11Connection::hasError() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

xcb_connection_t *qtXcbConnection()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    // nativeInterface gives null when Qt runs on another platform plugin, so the function then
    // returns nullptr.
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool isQtWindow(xcb_window_t window)
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection || window == XCB_WINDOW_NONE)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The server gives each client ids made of resource_id_base plus bits inside resource_id_mask.
    // Masking those bits off therefore leaves the base exactly when Qt's connection created the
    // window.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace quorin
