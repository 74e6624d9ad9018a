/*
 * Exercises three small X11 input rules, each on hand-built values. The first looks up keycodes
 * and modifier masks for a keysym in a keyboard and modifier mapping. The second decides whether
 * an idle time lies within an activity threshold. The third picks the paste keystroke from a
 * window's class name.
 */
#include "Platform/X11/X11InputState.h"
#include "Platform/X11/X11KeyboardMapping.h"
#include "Platform/X11/X11TerminalClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin {
namespace {

TEST(X11KeyboardMapping, PrefersTheUnshiftedSymbolOfTheFirstGroup)
{
    // Keycodes 8.., two groups of two levels each.
    X11KeyboardMapping mapping;
    // keysyms holds keysymsPerKeycode entries for each keycode from minKeycode upward, so keycode
    // 9 starts at index 4 and keycode 11 at index 12.
    mapping.minKeycode = 8;
    mapping.keysymsPerKeycode = 4;
    mapping.keysyms = {
        0x2e, 0x3e, 0x76, 0x56, // 8: period / greater; "v" only in the second group
        0x76, 0x56, 0x6d, 0x4d, // 9: v / V (dvorak puts v here)
        0x31, 0x21, 0,    0,    // 10: 1 / !
        0x56, 0x76, 0,    0,    // 11: shifted v
    };
    EXPECT_EQ(mapping.keycodeFor(0x76), 9);
    // The keycodes come ordered by the column where v appears: 9 has it in column 0, 11 in column
    // 1 (shifted) and 8 only in column 2 (second group).
    EXPECT_EQ(mapping.keycodesFor(0x76), (std::vector<xcb_keycode_t>{9, 11, 8}));
    // 0x77 appears in no row, and a default mapping with no keysyms finds nothing either.
    EXPECT_FALSE(mapping.keycodeFor(0x77).has_value());
    EXPECT_FALSE(X11KeyboardMapping{}.keycodeFor(0x76).has_value());

    X11ModifierMapping modifiers;
    modifiers.keycodesPerModifier = 1;
    // keycodes holds keycodesPerModifier entries for each of the eight X11 modifiers in order.
    // Index 4 is therefore Mod2, whose mask is 1 << 4 = 0x10.
    modifiers.keycodes = {0, 0, 0, 0, 10, 0, 0, 0}; // keycode 10 on Mod2
    EXPECT_EQ(modifiers.maskFor(mapping, 0x31), 0x10);
    // v's keycode 9 sits on no modifier, so its mask is zero.
    EXPECT_EQ(modifiers.maskFor(mapping, 0x76), 0);
    EXPECT_TRUE(modifiers.isModifierKey(10));
    // The zero entries mark empty slots, yet keycode 0 is not counted as a modifier key.
    EXPECT_FALSE(modifiers.isModifierKey(0));
}

TEST(X11InputState, ActivityRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> idle;
        double threshold;
        bool active;
    };
    // The threshold itself counts as active (60 within 60) and 60.5 does not. A missing idle time
    // is inactive. NaN on either side is inactive, while an infinite threshold admits a finite
    // idle time.
    const Case cases[] = {
        {60.0, 60.0, true}, {60.5, 60.0, false}, {0.0, 60.0, true}, {std::nullopt, 60.0, false},
        {inf, 60.0, false}, {nan, 60.0, false},  {1.0, nan, false}, {1.0, inf, true},
    };
    for (const Case &c : cases) {
        // A missing idle time is traced as -1, so each failing row still carries a label.
        SCOPED_TRACE(c.idle ? *c.idle : -1.0);
        EXPECT_EQ(X11InputState::isActiveWithin(c.idle, c.threshold), c.active);
    }
}

TEST(X11TerminalClasses, EachTerminalGetsItsPasteKeyByItsWholeClassInAnyCase)
{
    // Only whole class names pick a terminal's keystroke, in any letter case. Near misses fall
    // back to Ctrl+V: a suffix, a prefix, a leading space, or "gnome-terminal" without "-server".
    const std::vector<std::pair<const char *, PasteKeystroke>> cases{
        {"gnome-terminal-server", PasteKeystroke::ctrlShiftV},
        {"Konsole", PasteKeystroke::ctrlShiftV},
        {"XFCE4-Terminal", PasteKeystroke::ctrlShiftV},
        {"kitty", PasteKeystroke::ctrlShiftV},
        {"st", PasteKeystroke::ctrlShiftV},
        {"Ptyxis", PasteKeystroke::ctrlShiftV},
        {"XTerm", PasteKeystroke::shiftInsert},
        {"UXTerm", PasteKeystroke::shiftInsert},
        {"Rxvt", PasteKeystroke::shiftInsert},
        {"URxvt", PasteKeystroke::shiftInsert},
        {"", PasteKeystroke::ctrlV},
        {"firefox", PasteKeystroke::ctrlV},
        {"TextWindow", PasteKeystroke::ctrlV},
        {"gnome-terminal", PasteKeystroke::ctrlV},
        {"kitty2", PasteKeystroke::ctrlV},
        {"stx", PasteKeystroke::ctrlV},
        {" st", PasteKeystroke::ctrlV},
        {"xterm-256color", PasteKeystroke::ctrlV},
    };
    for (const auto &[windowClass, keystroke] : cases)
        EXPECT_EQ(pasteKeystrokeForWindowClass(QString::fromLatin1(windowClass)), keystroke) << windowClass;
}

} // namespace
} // namespace quorin
