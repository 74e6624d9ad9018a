/*
 * Answers questions about the display's input over a shared X11Connection: a pointer query
 * supplies the modifier and button mask for Ctrl and the left button, and the MIT-SCREEN-SAVER
 * extension supplies the idle time. Each call makes its own round trip; nothing is cached.
 */
#include "Platform/X11/X11InputState.h"

#include <xcb/screensaver.h>

#include <cmath>

namespace quorin {

X11InputState::X11InputState(std::shared_ptr<X11Connection> connection) : m_connection(std::move(connection))
{}

namespace {

// The modifier and button state of the pointer's last query; 0 when the
// server does not answer.
quint16 pointerMask(X11Connection &connection)
{
    xcb_connection_t *c = connection.get();
    XcbPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr));
    // A failed query reads as nothing held.
    return pointer ? pointer->mask : 0;
}

} // namespace

bool X11InputState::isControlHeld()
{
    return pointerMask(*m_connection) & XCB_MOD_MASK_CONTROL;
}

bool X11InputState::isLeftButtonHeld()
{
    return pointerMask(*m_connection) & XCB_BUTTON_MASK_1;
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
    // Milliseconds to seconds, for example 2500 becomes 2.5.
    return info->ms_since_user_input / 1000.0;
}

bool X11InputState::isActiveWithin(std::optional<double> idleSeconds, double seconds)
{
    // A NaN threshold fails the comparison, so it is never met.
    return idleSeconds && std::isfinite(*idleSeconds) && *idleSeconds <= seconds;
}

} // namespace quorin
