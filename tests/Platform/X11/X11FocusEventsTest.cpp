/*
 * Checks that X11FocusEvents::focusChange reads a raw XCB event as a focus change of one watched
 * window: true when it gains focus, false when it loses it, and no value when the event is
 * something else. Each case builds a focus event from a type, window, detail and mode, then casts
 * it to the generic event type as the caller would. The results are compared against an expected
 * optional. A key press closes the test as an event that is not about focus at all.
 */
#include "Platform/X11/X11FocusEvents.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorin {
namespace {

constexpr xcb_window_t panel = 0x1200001;
constexpr xcb_window_t other = 0x1400001;

// Zero-initialising first means the fields this helper never sets, such as sequence and time, are
// zero rather than indeterminate.
xcb_focus_in_event_t focusEvent(quint8 type, xcb_window_t window, quint8 detail, quint8 mode)
{
    xcb_focus_in_event_t event{};
    event.response_type = type;
    event.event = window;
    event.detail = detail;
    event.mode = mode;
    return event;
}

// The watched window defaults to panel, so only the "another window" row makes the event's window
// differ from the one asked about.
std::optional<bool> change(const xcb_focus_in_event_t &event, xcb_window_t window = panel)
{
    return X11FocusEvents::focusChange(reinterpret_cast<const xcb_generic_event_t *>(&event), window);
}

TEST(X11FocusEvents, OnlyTheWindowsOwnFocusChangesCount)
{
    struct Case {
        const char *name;
        xcb_focus_in_event_t event;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"gained", focusEvent(XCB_FOCUS_IN, panel, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_NORMAL), true},
        {"lost", focusEvent(XCB_FOCUS_OUT, panel, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_NORMAL), false},
        {"lost to a window while a key is grabbed",
         focusEvent(XCB_FOCUS_OUT, panel, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_WHILE_GRABBED), false},
        // The same event sent by a client (bit 7 set) reads alike.
        {"sent by a client", focusEvent(XCB_FOCUS_IN | 0x80, panel, XCB_NOTIFY_DETAIL_ANCESTOR, XCB_NOTIFY_MODE_NORMAL),
         true},
        {"another window", focusEvent(XCB_FOCUS_IN, other, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_NORMAL),
         std::nullopt},
        {"a popup's keyboard grab", focusEvent(XCB_FOCUS_OUT, panel, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_GRAB),
         std::nullopt},
        {"the grab's end", focusEvent(XCB_FOCUS_IN, panel, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_UNGRAB),
         std::nullopt},
        {"the pointer over the window",
         focusEvent(XCB_FOCUS_IN, panel, XCB_NOTIFY_DETAIL_POINTER, XCB_NOTIFY_MODE_NORMAL), std::nullopt},
        {"focus moving within the window",
         focusEvent(XCB_FOCUS_OUT, panel, XCB_NOTIFY_DETAIL_INFERIOR, XCB_NOTIFY_MODE_NORMAL), std::nullopt},
    };
    // Streaming the row name into each failure tells apart which case in the loop broke.
    for (const Case &c : cases)
        EXPECT_EQ(change(c.event), c.expected) << c.name;

    // A key press has no focus meaning, so the result must be empty rather than false; all its
    // other fields are zero.
    xcb_generic_event_t keyPress{};
    keyPress.response_type = XCB_KEY_PRESS;
    EXPECT_FALSE(X11FocusEvents::focusChange(&keyPress, panel).has_value());
}

} // namespace
} // namespace quorin
