/*
 * Turns a key press into a panel intent by comparing its modifier set with the masks of the user's
 * quick-paste and plain-text preferences. Each key kind has one or two allowed modifier sets; any
 * other combination, and any other key, yields passthrough. The QDebug operator prints intents in
 * a compact call-like form.
 */
#include "PanelFeature/Controller/KeyIntent.h"

namespace quorin {

namespace {

// Maps the quick-paste preference to its modifier bit; a value outside the enum falls back to the
// command bit.
PanelModifiers maskOf(QuickPasteModifier modifier)
{
    switch (modifier) {
    case QuickPasteModifier::command:
        return PanelModifiers::command;
    case QuickPasteModifier::option:
        return PanelModifiers::option;
    case QuickPasteModifier::control:
        return PanelModifiers::control;
    }
    return PanelModifiers::command;
}

// Maps the plain-text preference to its modifier bit; a value outside the enum falls back to
// shift.
PanelModifiers maskOf(PlainTextModifier modifier)
{
    switch (modifier) {
    case PlainTextModifier::shift:
        return PanelModifiers::shift;
    case PlainTextModifier::option:
        return PanelModifiers::option;
    }
    return PanelModifiers::shift;
}

} // namespace

KeyIntent resolveKeyIntent(const PanelKeyEvent &event, QuickPasteModifier quickPaste, PlainTextModifier plainText)
{
    using Kind = PanelKey::Kind;
    const PanelModifiers m = event.modifiers;
    const PanelModifiers q = maskOf(quickPaste);
    const PanelModifiers p = maskOf(plainText);
    const bool none = m.isEmpty();
    // True only for the command bit alone; any extra modifier makes it false.
    const bool exactlyCommand = m == PanelModifiers(PanelModifiers::command);

    switch (event.key.kind) {
    case Kind::digit:
        // The pressed set must hold q, and nothing besides q and p. With q = command and p =
        // shift: Ctrl+3 gives quickPaste(3, false), Ctrl+Shift+3 gives quickPaste(3, true),
        // Shift+3 and Ctrl+Alt+3 pass through. When both preferences map to option, every quick
        // paste is plain text. The digit goes on as given; its range is not checked here.
        if (m.contains(q) && m.subtracting(q | p).isEmpty())
            return KeyIntent::quickPaste(event.key.digit, m.contains(p));
        break;
    case Kind::returnOrEnter:
        if (none)
            return KeyIntent::selectFocused(false);
        // Exactly the plain-text modifier: with p = shift, Shift+Return picks as plain text,
        // Ctrl+Shift+Return passes through.
        if (m == p)
            return KeyIntent::selectFocused(true);
        break;
    case Kind::escape:
        if (none)
            return KeyIntent::of(KeyIntent::Kind::dismiss);
        break;
    case Kind::space:
        if (none)
            return KeyIntent::of(KeyIntent::Kind::previewFocused);
        break;
    case Kind::leftArrow:
        if (none)
            return KeyIntent::moveFocus(-1);
        break;
    case Kind::rightArrow:
        if (none)
            return KeyIntent::moveFocus(+1);
        break;
    case Kind::upArrow:
        if (none)
            return KeyIntent::moveInterpretationFocus(-1);
        break;
    case Kind::downArrow:
        if (none)
            return KeyIntent::moveInterpretationFocus(+1);
        break;
    case Kind::letterC:
        if (exactlyCommand)
            return KeyIntent::of(KeyIntent::Kind::copyFocusedInterpretation);
        break;
    case Kind::leftBracket:
        if (exactlyCommand)
            return KeyIntent::of(KeyIntent::Kind::previousTab);
        break;
    case Kind::rightBracket:
        if (exactlyCommand)
            return KeyIntent::of(KeyIntent::Kind::nextTab);
        break;
    case Kind::menu:
        if (none)
            return KeyIntent::of(KeyIntent::Kind::openFocusedMenu);
        break;
    case Kind::other:
        break;
    }
    // Every key and modifier combination not matched above ends here.
    return KeyIntent::of(KeyIntent::Kind::passthrough);
}

QDebug operator<<(QDebug debug, const KeyIntent &intent)
{
    // The saver restores the stream's spacing and quoting afterwards, so the compact form does not
    // leak into later output.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    using Kind = KeyIntent::Kind;
    switch (intent.kind) {
    case Kind::quickPaste:
        return debug << "quickPaste(" << intent.index << ", plainText: " << intent.plainText << ")";
    case Kind::selectFocused:
        return debug << "selectFocused(plainText: " << intent.plainText << ")";
    case Kind::dismiss:
        return debug << "dismiss";
    case Kind::moveFocus:
        return debug << "moveFocus(" << intent.step << ")";
    case Kind::moveInterpretationFocus:
        return debug << "moveInterpretationFocus(" << intent.step << ")";
    case Kind::copyFocusedInterpretation:
        return debug << "copyFocusedInterpretation";
    case Kind::previewFocused:
        return debug << "previewFocused";
    case Kind::openFocusedMenu:
        return debug << "openFocusedMenu";
    case Kind::nextTab:
        return debug << "nextTab";
    case Kind::previousTab:
        return debug << "previousTab";
    case Kind::passthrough:
        return debug << "passthrough";
    }
    // A kind outside the enum writes nothing.
    return debug;
}

} // namespace quorin
