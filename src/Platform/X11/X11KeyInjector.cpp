#include "Platform/X11/X11KeyInjector.h"

#include "Platform/X11/X11KeyboardMapping.h"
#include "Platform/X11/X11Windows.h"

#include <xcb/xtest.h>

#include <vector>

namespace quorin {

namespace {

constexpr xcb_keysym_t keysymV = 0x0076;        // XK_v
constexpr xcb_keysym_t keysymControlL = 0xffe3; // XK_Control_L
constexpr xcb_keysym_t keysymShiftL = 0xffe1;   // XK_Shift_L
constexpr xcb_keysym_t keysymInsert = 0xff63;   // XK_Insert

void fakeKey(xcb_connection_t *c, quint8 type, xcb_keycode_t keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

} // namespace

X11KeyInjector::X11KeyInjector(std::shared_ptr<X11Connection> connection) : m_connection(std::move(connection))
{}

bool X11KeyInjector::isAvailable()
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection->get(), &xcb_test_id);
    return extension && extension->present;
}

xcb_keycode_t X11KeyInjector::vKeycode()
{
    return X11KeyboardMapping::read(*m_connection).keycodeFor(keysymV).value_or(fallbackVKeycode);
}

X11KeyInjector::Posted X11KeyInjector::postPaste(PasteKeystroke keystroke, xcb_window_t target)
{
    if (!isAvailable())
        return Posted::noXTest;
    xcb_connection_t *c = m_connection->get();
    const auto keyboard = X11KeyboardMapping::read(*m_connection);
    const auto modifiers = X11ModifierMapping::read(*m_connection);
    const xcb_keycode_t v = keyboard.keycodeFor(keysymV).value_or(fallbackVKeycode);
    const xcb_keycode_t control = keyboard.keycodeFor(keysymControlL).value_or(fallbackControlKeycode);
    const xcb_keycode_t shift = keyboard.keycodeFor(keysymShiftL).value_or(fallbackShiftKeycode);
    const xcb_keycode_t insert = keyboard.keycodeFor(keysymInsert).value_or(fallbackInsertKeycode);

    XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));

    // The keystroke goes to the active window: it must be the one it was
    // chosen for. Asked last, right before the keys go out.
    if (target == XCB_WINDOW_NONE || X11Windows(*m_connection).activeWindow() != target)
        return Posted::targetInactive;

    // Modifiers the user still holds (Shift, Super from the hot key, ...) would
    // turn the keystroke into another shortcut: release them first.
    if (keymap) {
        for (int keycode = 8; keycode < 256; ++keycode) {
            const bool down = keymap->keys[keycode / 8] & (1 << (keycode % 8));
            if (down && modifiers.isModifierKey(xcb_keycode_t(keycode)))
                fakeKey(c, XCB_KEY_RELEASE, xcb_keycode_t(keycode));
        }
    }
    std::vector<xcb_keycode_t> held;
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        held = {control, v};
        break;
    case PasteKeystroke::ctrlShiftV:
        held = {control, shift, v};
        break;
    case PasteKeystroke::shiftInsert:
        held = {shift, insert};
        break;
    }
    for (const xcb_keycode_t key : held)
        fakeKey(c, XCB_KEY_PRESS, key);
    for (auto key = held.rbegin(); key != held.rend(); ++key)
        fakeKey(c, XCB_KEY_RELEASE, *key);
    // A round trip: the server has processed the keystroke when we return.
    XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return Posted::yes;
}

} // namespace quorin
