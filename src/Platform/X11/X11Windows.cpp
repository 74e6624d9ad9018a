/*
 * Answers questions about X11 windows over one X11Connection: which window is active, whether a
 * window exists, which process and WM_CLASS lie behind it, and how to activate it. Several answers
 * depend on whether an EWMH window manager runs, which hasWindowManager checks afresh on each
 * call. With one, root-window properties and client messages are used; without one, the core input
 * focus. clientInfo combines processId and windowClass and, when the window has no class, borrows
 * it from a top-level window of the same client.
 */
#include "Platform/X11/X11Windows.h"

#include <xcb/res.h>

#include <cstring>

namespace quorin {

X11Windows::X11Windows(X11Connection &connection) : m_connection(connection)
{}

bool X11Windows::hasWindowManager()
{
    // The property can name a window that is gone; requiring exists() keeps a dead check window
    // from counting as a window manager.
    const auto check =
        m_connection.cardinalProperty(m_connection.root(), m_connection.atom("_NET_SUPPORTING_WM_CHECK"));
    return check && *check != XCB_WINDOW_NONE && exists(*check);
}

xcb_window_t X11Windows::activeWindow()
{
    if (hasWindowManager()) {
        const auto active = m_connection.cardinalProperty(m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"));
        return active ? xcb_window_t(*active) : xcb_window_t(XCB_WINDOW_NONE);
    }
    xcb_connection_t *c = m_connection.get();
    XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot and the root itself mean no client window holds the focus, so both map to
    // XCB_WINDOW_NONE.
    if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_connection.root())
        return XCB_WINDOW_NONE;
    return focus->focus;
}

bool X11Windows::exists(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return false;
    xcb_connection_t *c = m_connection.get();
    // A BadWindow error arrives here instead of on the event queue and is freed by the XcbPtr; no
    // reply then means false.
    xcb_generic_error_t *rawError = nullptr;
    XcbPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &rawError));
    XcbPtr<xcb_generic_error_t> error(rawError);
    return bool(reply);
}

std::optional<qint64> X11Windows::processId(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_connection_t *c = m_connection.get();
    // With the X-Resource extension the server reports the owning client's pid itself, without
    // relying on the client to set a property.
    const xcb_query_extension_reply_t *resource = xcb_get_extension_data(c, &xcb_res_id);
    if (resource && resource->present) {
        const xcb_res_client_id_spec_t pidOfWindow{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        xcb_generic_error_t *rawError = nullptr;
        XcbPtr<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &pidOfWindow), &rawError));
        XcbPtr<xcb_generic_error_t> error(rawError);
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                const auto &[clientId, byteLength] = *it.data;
                // Entries without the pid mask or shorter than 4 bytes are skipped, as is a pid of
                // 0 below.
                if ((clientId.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 || byteLength < sizeof(quint32))
                    continue;
                const quint32 pid = *xcb_res_client_id_value_value(it.data);
                if (pid != 0)
                    return qint64(pid);
            }
        }
    }
    // Fallback to the property the client sets itself; 0 counts as no pid.
    const auto pid = m_connection.cardinalProperty(window, m_connection.atom("_NET_WM_PID"));
    if (pid && *pid != 0)
        return qint64(*pid);
    return std::nullopt;
}

std::optional<X11WindowClass> X11Windows::windowClass(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto value = m_connection.property(window, XCB_ATOM_WM_CLASS, 4096);
    if (!value || value->format != 8 || value->bytes.isEmpty())
        return std::nullopt;
    // Two NUL-terminated strings: instance, then class.
    const QList<QByteArray> parts = value->bytes.split('\0');
    X11WindowClass result;
    // A missing part reads as empty, so "foo\0" gives instance "foo" and an empty class; only both
    // empty drops the result.
    result.instance = QString::fromLocal8Bit(parts.value(0));
    result.className = QString::fromLocal8Bit(parts.value(1));
    if (result.instance.isEmpty() && result.className.isEmpty())
        return std::nullopt;
    return result;
}

std::vector<xcb_window_t> X11Windows::topLevelWindows()
{
    std::vector<xcb_window_t> windows;
    if (const auto list = m_connection.property(m_connection.root(), m_connection.atom("_NET_CLIENT_LIST"));
        list && list->format == 32) {
        // Four bytes per id: 12 bytes give 3 windows, and a trailing partial word is dropped by
        // the integer division.
        windows.resize(size_t(list->bytes.size() / 4));
        std::memcpy(windows.data(), list->bytes.constData(), windows.size() * 4);
    }
    xcb_connection_t *c = m_connection.get();
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_connection.root()), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        // Root children are appended after the client list, so a window may appear twice; callers
        // only search the list.
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

X11ClientInfo X11Windows::clientInfo(xcb_window_t window)
{
    X11ClientInfo info;
    if (window == XCB_WINDOW_NONE)
        return info;
    info.processId = processId(window);
    info.windowClass = windowClass(window);
    if (info.windowClass)
        return info;
    // Resource ids of one client share everything outside the server's id mask.
    const quint32 idMask = xcb_get_setup(m_connection.get())->resource_id_mask;
    const quint32 base = window & ~idMask;
    for (const xcb_window_t candidate : topLevelWindows()) {
        // The window itself was already tried above.
        if ((candidate & ~idMask) != base || candidate == window)
            continue;
        if (auto found = windowClass(candidate)) {
            info.windowClass = std::move(found);
            // A pid found for the original window is kept; only a missing one is taken from the
            // sibling.
            if (!info.processId)
                info.processId = processId(candidate);
            break;
        }
    }
    return info;
}

void X11Windows::activate(xcb_window_t window)
{
    xcb_connection_t *c = m_connection.get();
    if (!hasWindowManager()) {
        // Focus reverts to the parent if the window goes away; flushed so the request leaves now.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        m_connection.flush();
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // source indication: a pager
    // Timestamp CurrentTime; the third word is the requester's active window, none here.
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, m_connection.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    m_connection.flush();
}

} // namespace quorin
