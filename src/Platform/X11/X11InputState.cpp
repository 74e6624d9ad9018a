#include "Platform/X11/X11InputState.h"

#include <xcb/screensaver.h>

#include <cmath>

namespace quorin {

X11InputState::X11InputState(std::shared_ptr<X11Connection> connection) : m_connection(std::move(connection))
{}

bool X11InputState::isControlHeld()
{
    xcb_connection_t *c = m_connection->get();
    XcbPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection->root()), nullptr));
    return pointer && (pointer->mask & XCB_MOD_MASK_CONTROL);
}

std::optional<double> X11InputState::secondsSinceLastInput()
{
    xcb_connection_t *c = m_connection->get();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return std::nullopt;
    XcbPtr<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, m_connection->root()), nullptr));
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

bool X11InputState::isActiveWithin(std::optional<double> idleSeconds, double seconds)
{
    return idleSeconds && std::isfinite(*idleSeconds) && *idleSeconds <= seconds;
}

} // namespace quorin
