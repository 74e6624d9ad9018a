#include "Platform/X11/X11WindowHints.h"

#include "Platform/X11/X11Connection.h"

#include <cstring>

namespace quorin::X11WindowHints {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;

xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

bool compositingManagerRunning()
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection)
        return false;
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
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // A mapped window moves when the window manager is asked (EWMH).
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = desktop;
    message.data.data32[0] = allDesktops;
    message.data.data32[1] = 2; // from a pager-like source
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

} // namespace quorin::X11WindowHints
