/*
 * Reads the server's core keyboard and modifier mappings, one round trip each, and answers lookups
 * over them. The keyboard table is flat, with keysymsPerKeycode entries for each keycode from
 * minKeycode on. The modifier table has eight rows of keycodesPerModifier keycodes, one row per
 * mask bit. maskFor joins the two: it finds the keycodes that type a keysym, then the row that
 * holds one of them. A failed reply leaves an empty mapping, whose lookups find nothing.
 */
#include "Platform/X11/X11KeyboardMapping.h"

#include "Platform/X11/X11Connection.h"

#include <algorithm>

namespace quorin {

X11KeyboardMapping X11KeyboardMapping::read(X11Connection &connection)
{
    return read(connection.get());
}

X11KeyboardMapping X11KeyboardMapping::read(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    X11KeyboardMapping mapping;
    mapping.minKeycode = setup->min_keycode;
    // The range min..max is inclusive; for example, 8..255 gives 248, which fits in a byte.
    const auto count = quint8(setup->max_keycode - setup->min_keycode + 1);
    XcbPtr<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    // Without a reply, keysymsPerKeycode stays 0, and every lookup treats that as an empty table.
    if (!reply)
        return mapping;
    mapping.keysymsPerKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    mapping.keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    return mapping;
}

std::vector<xcb_keycode_t> X11KeyboardMapping::keycodesFor(xcb_keysym_t keysym, bool firstGroupOnly) const
{
    std::vector<xcb_keycode_t> result;
    if (keysymsPerKeycode <= 0)
        return result;
    const size_t keycodes = keysyms.size() / size_t(keysymsPerKeycode);
    // The outer loop runs over columns, so matches come in column order: unshifted first-group
    // keys first, which is what keycodeFor returns.
    const int columns = firstGroupOnly ? std::min(keysymsPerKeycode, 2) : keysymsPerKeycode;
    for (int column = 0; column < columns; ++column) {
        for (size_t index = 0; index < keycodes; ++index) {
            // For example, with 4 keysyms per keycode, column 1 of the fourth keycode (minKeycode
            // + 3) is at 3*4+1 = 13.
            if (keysyms[index * size_t(keysymsPerKeycode) + size_t(column)] != keysym)
                continue;
            const auto keycode = xcb_keycode_t(minKeycode + index);
            // A keycode that matches in several columns is listed once, at its first matching
            // column.
            if (std::find(result.begin(), result.end(), keycode) == result.end())
                result.push_back(keycode);
        }
    }
    return result;
}

std::optional<xcb_keysym_t> X11KeyboardMapping::firstLevelKeysym(xcb_keycode_t keycode) const
{
    if (keysymsPerKeycode <= 0 || keycode < minKeycode)
        return std::nullopt;
    const size_t index = size_t(keycode - minKeycode) * size_t(keysymsPerKeycode);
    // A zero entry (NoSymbol) means the key types nothing unshifted.
    if (index >= keysyms.size() || keysyms[index] == 0)
        return std::nullopt;
    return keysyms[index];
}

std::optional<xcb_keycode_t> X11KeyboardMapping::keycodeFor(xcb_keysym_t keysym) const
{
    const auto keycodes = keycodesFor(keysym);
    if (keycodes.empty())
        return std::nullopt;
    return keycodes.front();
}

X11ModifierMapping X11ModifierMapping::read(X11Connection &connection)
{
    return read(connection.get());
}

X11ModifierMapping X11ModifierMapping::read(xcb_connection_t *c)
{
    X11ModifierMapping mapping;
    XcbPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return mapping;
    mapping.keycodesPerModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    mapping.keycodes.assign(keycodes, keycodes + xcb_get_modifier_mapping_keycodes_length(reply.get()));
    return mapping;
}

bool X11ModifierMapping::isModifierKey(xcb_keycode_t keycode) const
{
    // Keycode 0 fills unused slots, so it never counts as a modifier key.
    return keycode != 0 && std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end();
}

quint16 X11ModifierMapping::maskFor(const X11KeyboardMapping &keyboard, xcb_keysym_t keysym) const
{
    if (keycodesPerModifier <= 0)
        return 0;
    const auto wanted = keyboard.keycodesFor(keysym);
    for (size_t index = 0; index < keycodes.size(); ++index) {
        if (keycodes[index] != 0 && std::find(wanted.begin(), wanted.end(), keycodes[index]) != wanted.end())
            return quint16(1u << (index / size_t(keycodesPerModifier)));
    }
    return 0;
}

} // namespace quorin
