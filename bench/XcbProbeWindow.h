#pragma once

// A probe's connection to the display, with an input-only window of its own
// that selections are converted into, and the atoms it asks for.

#include "XcbReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace quorin::bench {

class XcbProbeWindow {
public:
    // Connects to the display the environment names and makes the window
    // on its default screen; nothing when there is no display. The
    // connection closes when the probe goes.
    static std::optional<XcbProbeWindow> open()
    {
        int screenNumber = 0;
        Connection owned(xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
        xcb_connection_t *const display = owned.get();
        if (xcb_connection_has_error(display))
            return std::nullopt;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t created = xcb_generate_id(display);
        xcb_create_window(display, XCB_COPY_FROM_PARENT, created, screens.data->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        return XcbProbeWindow(std::move(owned), created);
    }

    xcb_connection_t *connection() const { return m_connection.get(); }
    xcb_window_t window() const { return m_window; }

    // The atom named `name` (made if new), or none when the request failed.
    xcb_atom_t atom(std::string_view name) const
    {
        const auto reply = own(xcb_intern_atom_reply(
            connection(), xcb_intern_atom(connection(), 0, std::uint16_t(name.size()), name.data()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

    XcbProbeWindow(Connection owned, xcb_window_t created) : m_connection(std::move(owned)), m_window(created) {}

    Connection m_connection;
    xcb_window_t m_window;
};

} // namespace quorin::bench
