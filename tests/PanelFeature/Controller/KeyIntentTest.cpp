/*
 * Checks resolveKeyIntent, which turns a panel key press and the two modifier preferences into a
 * panel action or a passthrough. It also checks PanelKeyEvent::from, which converts a Qt key event
 * into the panel's own key and modifier model. Each table row goes through from and then
 * resolveKeyIntent, and SCOPED_TRACE names the row that fails. A second table supplies a
 * digitOfKey mapping from native codes, so a digit key still counts as its digit when its
 * modifiers make it type another symbol.
 */
#include "PanelFeature/Controller/KeyIntent.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace quorin {

// gtest finds this overload by argument-dependent lookup, since it sits in KeyIntent's namespace,
// and uses it to print intents in failure messages through the QDebug streaming operator.
void PrintTo(const KeyIntent &intent, std::ostream *out)
{
    QString text;
    QDebug(&text) << intent;
    *out << text.toStdString();
}

namespace {

using Kind = KeyIntent::Kind;

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto alt = Qt::AltModifier;
// Qt's Meta key; from maps it to PanelModifiers::control, as it maps ctrl to command and alt to
// option.
constexpr auto super = Qt::MetaModifier;
constexpr auto keypad = Qt::KeypadModifier;
constexpr auto none = Qt::NoModifier;

// One quick-paste modifier and one plain-text modifier, the two preferences resolveKeyIntent
// takes.
struct Preferences {
    QuickPasteModifier quickPaste;
    PlainTextModifier plainText;
};
constexpr Preferences defaults{QuickPasteModifier::command, PlainTextModifier::shift};
// Plain text moves to Alt, so Ctrl+Alt+digit quick-pastes as plain text and Shift+Return passes
// through.
constexpr Preferences altPlain{QuickPasteModifier::command, PlainTextModifier::option};
// With quick paste also on Alt, Alt+digit quick-pastes as plain text and Ctrl+digit passes
// through.
constexpr Preferences bothAlt{QuickPasteModifier::option, PlainTextModifier::option};
// The model's control is Super on the keyboard, so Super+digit quick-pastes under this pair.
constexpr Preferences superPaste{QuickPasteModifier::control, PlainTextModifier::shift};

// One press: the key and modifiers of the Qt event, the preferences, and the intent expected.
struct Case {
    const char *what;
    int key;
    Qt::KeyboardModifiers modifiers;
    Preferences preferences;
    KeyIntent intent;
};

TEST(KeyIntent, KeyPressesUnderEachPreferencePair)
{
    // The key goes on to the window or search unchanged.
    const KeyIntent pass = KeyIntent::of(Kind::passthrough);
    // Digits 1 to 9 quick-paste, 0 passes through; any modifier beyond the two preferences passes
    // through; the keypad flag on an arrow is ignored; and without a digit mapping Ctrl+Shift+1
    // arrives as '!' and passes through.
    const Case cases[] = {
        {"Ctrl+1 with the defaults", Qt::Key_1, ctrl, defaults, KeyIntent::quickPaste(1, false)},
        {"Ctrl+9", Qt::Key_9, ctrl, defaults, KeyIntent::quickPaste(9, false)},
        {"Ctrl+keypad 4", Qt::Key_4, ctrl | keypad, defaults, KeyIntent::quickPaste(4, false)},
        {"Ctrl+0 is no digit", Qt::Key_0, ctrl, defaults, pass},
        {"plain 5 reaches the window", Qt::Key_5, none, defaults, pass},
        {"Ctrl+Shift+1 gives '!' on the layout", Qt::Key_Exclam, ctrl | shift, defaults, pass},
        {"Ctrl+Alt+1 with plain text Alt", Qt::Key_1, ctrl | alt, altPlain, KeyIntent::quickPaste(1, true)},
        {"Ctrl+Alt+1 with plain text Shift", Qt::Key_1, ctrl | alt, defaults, pass},
        {"Ctrl+Super+1: a third modifier", Qt::Key_1, ctrl | super, defaults, pass},
        {"Alt+3 with both preferences Alt", Qt::Key_3, alt, bothAlt, KeyIntent::quickPaste(3, true)},
        {"Ctrl+3 with quick paste Alt", Qt::Key_3, ctrl, bothAlt, pass},
        {"Super+2 with quick paste Super", Qt::Key_2, super, superPaste, KeyIntent::quickPaste(2, false)},
        {"Shift+2 without the quick-paste modifier", Qt::Key_2, shift, superPaste, pass},
        {"Return", Qt::Key_Return, none, defaults, KeyIntent::selectFocused(false)},
        {"keypad Enter", Qt::Key_Enter, keypad, defaults, KeyIntent::selectFocused(false)},
        {"Shift+Return with plain text Shift", Qt::Key_Return, shift, defaults, KeyIntent::selectFocused(true)},
        {"Shift+Return with plain text Alt", Qt::Key_Return, shift, altPlain, pass},
        {"Ctrl+Return", Qt::Key_Return, ctrl, defaults, pass},
        {"Escape", Qt::Key_Escape, none, defaults, KeyIntent::of(Kind::dismiss)},
        {"Shift+Escape", Qt::Key_Escape, shift, defaults, pass},
        {"Space", Qt::Key_Space, none, defaults, KeyIntent::of(Kind::previewFocused)},
        {"Left", Qt::Key_Left, keypad, defaults, KeyIntent::moveFocus(-1)},
        {"Right", Qt::Key_Right, none, defaults, KeyIntent::moveFocus(+1)},
        {"Up", Qt::Key_Up, none, defaults, KeyIntent::moveInterpretationFocus(-1)},
        {"Down", Qt::Key_Down, none, defaults, KeyIntent::moveInterpretationFocus(+1)},
        {"Shift+Right", Qt::Key_Right, shift, defaults, pass},
        {"Ctrl+Down", Qt::Key_Down, ctrl, defaults, pass},
        {"Ctrl+C", Qt::Key_C, ctrl, defaults, KeyIntent::of(Kind::copyFocusedInterpretation)},
        {"Ctrl+Shift+C", Qt::Key_C, ctrl | shift, defaults, pass},
        {"C alone", Qt::Key_C, none, defaults, pass},
        {"Ctrl+[", Qt::Key_BracketLeft, ctrl, defaults, KeyIntent::of(Kind::previousTab)},
        {"Ctrl+]", Qt::Key_BracketRight, ctrl, defaults, KeyIntent::of(Kind::nextTab)},
        {"Ctrl+Alt+]", Qt::Key_BracketRight, ctrl | alt, defaults, pass},
        {"the Menu key", Qt::Key_Menu, none, defaults, KeyIntent::of(Kind::openFocusedMenu)},
        {"Shift+Menu", Qt::Key_Menu, shift, defaults, pass},
        {"Tab", Qt::Key_Tab, none, defaults, pass},
        {"Ctrl+V", Qt::Key_V, ctrl, defaults, pass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No native code is given and from gets no digit mapping, so only the Qt key decides.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(resolveKeyIntent(PanelKeyEvent::from(event), c.preferences.quickPaste, c.preferences.plainText),
                  c.intent);
    }
}

TEST(KeyIntent, ADigitKeyTurnedIntoAnotherSymbolByItsModifiersIsStillItsDigit)
{
    // A layout's "1" key (native code 10) types "!" with Shift on a US
    // layout and "&" without it on a French one; code 20 is no digit key.
    const PanelKeyEvent::DigitOfKey digitOfKey = [](quint32 code) -> std::optional<int> {
        // Codes 10 to 18 map to digits 1 to 9: code 10 gives 1, code 12 gives 3.
        if (code >= 10 && code <= 18)
            return int(code) - 9;
        return std::nullopt;
    };
    struct KeyCase {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 nativeCode;
        KeyIntent intent;
    };
    // With Shift as the plain-text modifier, Ctrl+Shift on a digit key quick-pastes as plain text.
    // The symbol alone, without the quick-paste modifier, still passes through. Code 0 and code 20
    // map to no digit.
    const KeyCase cases[] = {
        {"Ctrl+Shift+1 giving '!'", Qt::Key_Exclam, ctrl | shift, 10, KeyIntent::quickPaste(1, true)},
        {"Ctrl+Shift+3 giving the section sign", Qt::Key_section, ctrl | shift, 12, KeyIntent::quickPaste(3, true)},
        {"Ctrl+'&' on the '1' key", Qt::Key_Ampersand, ctrl, 10, KeyIntent::quickPaste(1, false)},
        {"Ctrl+Shift+'-' is no digit key", Qt::Key_Underscore, ctrl | shift, 20, KeyIntent::of(Kind::passthrough)},
        {"'!' alone stays the search's", Qt::Key_Exclam, shift, 10, KeyIntent::of(Kind::passthrough)},
        {"Ctrl+Shift+1 without a native code", Qt::Key_Exclam, ctrl | shift, 0, KeyIntent::of(Kind::passthrough)},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The row's code goes in as the native scan code; the native virtual key and native
        // modifiers are 0.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.nativeCode, 0, 0);
        EXPECT_EQ(resolveKeyIntent(PanelKeyEvent::from(event, digitOfKey), QuickPasteModifier::command,
                                   PlainTextModifier::shift),
                  c.intent);
    }
}

TEST(KeyIntent, ModifiersMapToTheModelAndOtherFlagsAreIgnored)
{
    // Ctrl, Shift, Alt and Meta map to command, shift, option and control; the keypad and
    // group-switch flags are dropped; Key_1 reads as digitKey(1).
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_1, ctrl | shift | alt | super | keypad | Qt::GroupSwitchModifier);
    EXPECT_EQ(PanelKeyEvent::from(event), (PanelKeyEvent{PanelModifiers::command | PanelModifiers::shift
                                                             | PanelModifiers::option | PanelModifiers::control,
                                                         PanelKey::digitKey(1)}));
    // Keypad alone leaves the set empty, which is why the Left row with the keypad flag still
    // moves the focus.
    const QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Left, keypad);
    EXPECT_TRUE(PanelKeyEvent::from(arrow).modifiers.isEmpty());
}

} // namespace
} // namespace quorin
