/*
 * Sets EWMH hints on Quorin's own windows over Qt's xcb connection and detects a compositing
 * manager. Each function fetches the connection and interns the atoms it needs by name, and gives
 * up (false, or nothing sent) when the connection or an atom is missing. A window hint goes out
 * twice: as a property on the window, which the window manager reads when mapping it, and as a
 * client message to the root window, which is how an already mapped window is changed. Both hint
 * functions flush so the requests leave at once.
 */
#include "Platform/X11/X11WindowHints.h"

#include "Platform/X11/X11Connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace quorin::X11WindowHints {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;

// A blocking round trip; only_if_exists is 0, so the server creates the atom if needed. Any
// failure to get a reply yields XCB_ATOM_NONE, which every caller treats as a reason to stop.
xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Asks the window manager to change a property of the mapped window `window`
// (EWMH client messages), as a pager would.
void sendToWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                         std::array<quint32, 5> data)
{
    // The first root of the setup; EWMH requests are sent to the root with both substructure masks
    // so the window manager, which redirects substructure, receives them.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // Fills all five 32-bit data words of the message, matching the array's size.
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

} // namespace

bool compositingManagerRunning()
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection)
        return false;
    // Only screen 0's selection is checked; the selection has one name per screen number.
    const xcb_atom_t selection = intern(connection, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void showOnAllDesktops(quintptr window)
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection || !window)
        return;
    const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window);
    // Format 32 and one element: the property is the single word allDesktops.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // A mapped window moves when the window manager is asked (EWMH); 2: from
    // a pager-like source.
    sendToWindowManager(connection, id, desktop, {allDesktops, 2, 0, 0, 0});
    xcb_flush(connection);
}

void keepOutOfTaskbars(quintptr window)
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection || !window)
        return;
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = intern(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window);

    // The states the window has already (Qt's "above" among them) stay.
    std::vector<xcb_atom_t> states;
    // Reads at most 1024 32-bit units; the REPLACE below writes back exactly what was read plus
    // the two skip states.
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length comes back in bytes, so 12 bytes give 3 atoms.
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    // Each atom is added only when absent, so calling this before every show never duplicates an
    // entry.
    for (const xcb_atom_t wanted : {skipTaskbar, skipPager}) {
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
                        states.data());
    // 1: add; 2: from a pager-like source.
    sendToWindowManager(connection, id, state, {1, skipTaskbar, skipPager, 2, 0});
    xcb_flush(connection);
}

} // namespace quorin::X11WindowHints
