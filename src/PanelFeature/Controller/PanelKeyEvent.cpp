/*
 * Turns a Qt key press into the panel's key model: the modifier flags become a PanelModifiers set
 * and the key code a PanelKey kind, and from() joins the two. When the plain lookup gives other
 * for a key pressed with modifiers, from() asks the caller's native-code mapping whether the
 * physical key is a digit, and uses its answer only when it is 1 to 9.
 */
#include "PanelFeature/Controller/PanelKeyEvent.h"

#include <QKeyEvent>

namespace quorin {

namespace {

// Ctrl maps to command, Shift to shift, Alt to option and Meta to control, one bit each. Any other
// Qt flag, such as Keypad, is dropped, so Ctrl with a keypad key gives command alone.
PanelModifiers modifiersOf(Qt::KeyboardModifiers flags)
{
    PanelModifiers modifiers;
    if (flags & Qt::ControlModifier)
        modifiers = modifiers | PanelModifiers::command;
    if (flags & Qt::ShiftModifier)
        modifiers = modifiers | PanelModifiers::shift;
    if (flags & Qt::AltModifier)
        modifiers = modifiers | PanelModifiers::option;
    if (flags & Qt::MetaModifier)
        modifiers = modifiers | PanelModifiers::control;
    return modifiers;
}

// Return and keypad Enter share one kind. A code not listed in the switch falls through to the
// digit range check below.
PanelKey keyOf(int key)
{
    using Kind = PanelKey::Kind;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {Kind::returnOrEnter};
    case Qt::Key_Escape:
        return {Kind::escape};
    case Qt::Key_Space:
        return {Kind::space};
    case Qt::Key_Left:
        return {Kind::leftArrow};
    case Qt::Key_Right:
        return {Kind::rightArrow};
    case Qt::Key_Up:
        return {Kind::upArrow};
    case Qt::Key_Down:
        return {Kind::downArrow};
    case Qt::Key_BracketLeft:
        return {Kind::leftBracket};
    case Qt::Key_BracketRight:
        return {Kind::rightBracket};
    case Qt::Key_C:
        return {Kind::letterC};
    case Qt::Key_Menu:
        return {Kind::menu};
    default:
        break;
    }
    // Qt's Key_0 to Key_9 codes follow one another, so Key_5 minus Key_0 gives 5. Key_0 itself
    // lies outside the range and ends as other.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return PanelKey::digitKey(key - Qt::Key_0);
    return {Kind::other};
}

} // namespace

PanelKeyEvent PanelKeyEvent::from(const QKeyEvent &event, const DigitOfKey &digitOfKey)
{
    // Never text(): while Ctrl is down it holds a control character.
    PanelKeyEvent made{modifiersOf(event.modifiers()), keyOf(event.key())};
    // Only a key pressed with modifiers may have been turned into another
    // symbol; the mapping is asked for no other.
    if (made.key.kind == PanelKey::Kind::other && !made.modifiers.isEmpty() && digitOfKey
        && event.nativeScanCode() != 0) {
        // No answer from the mapping, or an answer outside 1 to 9, leaves the key as other.
        if (const std::optional<int> digit = digitOfKey(event.nativeScanCode()); digit && *digit >= 1 && *digit <= 9)
            made.key = PanelKey::digitKey(*digit);
    }
    return made;
}

} // namespace quorin
