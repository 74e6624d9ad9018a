/*
 * Reads keyboard state from the X server on demand. isCommandPressed means a held Ctrl. digitOfKey
 * fetches the current mapping of one keycode and looks for a digit keysym on its first two levels.
 * Both answer false or nothing without a desktop or connection.
 */
#include "ClientsLive/X11/ModifierStateClientLive.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11InputState.h"

#include <algorithm>

namespace quorin {

namespace {

// The keysyms of "1" and "9" (the Latin-1 codes of the characters).
constexpr xcb_keysym_t keysymOne = 0x31;
constexpr xcb_keysym_t keysymNine = 0x39;

// The digit on the first group's unshifted or shifted level of `code`, read
// afresh so that a layout switched meanwhile counts.
std::optional<int> digitOfKey(xcb_connection_t *connection, quint32 code)
{
    // Keycodes outside the server's declared range are refused before any request, since the
    // protocol rejects such a mapping request.
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (code < setup->min_keycode || code > setup->max_keycode)
        return std::nullopt;
    const XcbPtr<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(code), 1), nullptr));
    if (!reply)
        return std::nullopt;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    // At most two levels, and never more than the reply holds. For example, 4 keysyms per keycode
    // gives 2 levels, and a mapping with 1 keysym per keycode gives 1, so nothing past the reply's
    // end is read.
    const int levels =
        std::min({int(reply->keysyms_per_keycode), xcb_get_keyboard_mapping_keysyms_length(reply.get()), 2});
    for (int level = 0; level < levels; ++level) {
        // The lower level wins when both hold a digit; keysym 0x35 gives 0x35 - 0x31 + 1 = 5.
        if (keysyms[level] >= keysymOne && keysyms[level] <= keysymNine)
            return int(keysyms[level] - keysymOne) + 1;
    }
    return std::nullopt;
}

} // namespace

ModifierStateClient liveModifierStateClient(std::shared_ptr<X11Desktop> desktop)
{
    return ModifierStateClient{
        .isCommandPressed =
            [desktop] {
                const std::shared_ptr<X11Connection> connection = desktop ? desktop->connection() : nullptr;
                // A null connection short-circuits to false before any X11InputState is built.
                return connection && X11InputState(connection).isControlHeld();
            },
        .digitOfKey = [desktop](quint32 code) -> std::optional<int> {
            const std::shared_ptr<X11Connection> connection = desktop ? desktop->connection() : nullptr;
            if (!connection)
                return std::nullopt;
            return digitOfKey(connection->get(), code);
        },
    };
}

} // namespace quorin
