#pragma once

#include "PanelFeature/Controller/PanelKeyEvent.h"
#include "Settings/PlainTextModifier.h"
#include "Settings/QuickPasteModifier.h"

#include <QDebug>

namespace quorin {

// What the panel does with a key press.
struct KeyIntent {
    enum class Kind {
        quickPaste,                // the card numbered `index` (1 to 9), as plain text when `plainText`
        selectFocused,             // the focused card, as plain text when `plainText`
        dismiss,                   // close the panel
        moveFocus,                 // the next (`step` +1) or previous (-1) card
        moveInterpretationFocus,   // the next or previous value of the focused card
        copyFocusedInterpretation, // copy the focused value
        previewFocused,            // preview the focused card
        openFocusedMenu,           // the focused card's context menu
        nextTab,
        previousTab,
        passthrough, // not the panel's: the key goes on to the window
    };

    Kind kind = Kind::passthrough;
    int index = 0;
    bool plainText = false;
    int step = 0;

    static KeyIntent quickPaste(int index, bool plainText) { return {Kind::quickPaste, index, plainText, 0}; }
    static KeyIntent selectFocused(bool plainText) { return {Kind::selectFocused, 0, plainText, 0}; }
    static KeyIntent moveFocus(int step) { return {Kind::moveFocus, 0, false, step}; }
    static KeyIntent moveInterpretationFocus(int step) { return {Kind::moveInterpretationFocus, 0, false, step}; }
    static KeyIntent of(Kind kind) { return {kind, 0, false, 0}; }

    friend bool operator==(const KeyIntent &, const KeyIntent &) = default;
};

// The intent of a key press under the two modifier preferences: a digit
// with the quick-paste modifier (and perhaps the plain-text one, nothing
// else) pastes that card; Return alone or with exactly the plain-text
// modifier picks the focused card; Escape, Space, the arrows and the Menu key act
// only without modifiers; C and the brackets only with exactly Ctrl. Everything
// else passes through. Pure.
KeyIntent resolveKeyIntent(const PanelKeyEvent &event, QuickPasteModifier quickPaste, PlainTextModifier plainText);

// "quickPaste(1, plainText: false)", "moveFocus(-1)", "dismiss", ...
QDebug operator<<(QDebug debug, const KeyIntent &intent);

} // namespace quorin
