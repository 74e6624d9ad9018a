#pragma once

#include <QHashFunctions>

#include <functional>
#include <optional>

class QKeyEvent;

namespace quorin {

// The modifier keys the panel's keyboard model knows, as a set. The names
// are the stored preference names: command is Ctrl, shift is Shift, option
// is Alt and control is Super. Caps Lock, Num Lock, the keypad and the group
// switch are never represented.
struct PanelModifiers {
    enum Bit : int {
        command = 1,
        shift = 2,
        option = 4,
        control = 8,
    };

    int rawValue = 0;

    constexpr PanelModifiers() = default;
    constexpr PanelModifiers(Bit bit) : rawValue(bit) {}
    constexpr explicit PanelModifiers(int raw) : rawValue(raw) {}

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(PanelModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr PanelModifiers operator|(PanelModifiers other) const { return PanelModifiers(rawValue | other.rawValue); }
    constexpr PanelModifiers operator&(PanelModifiers other) const { return PanelModifiers(rawValue & other.rawValue); }
    // The members of this set that are not in `other`.
    constexpr PanelModifiers subtracting(PanelModifiers other) const
    {
        return PanelModifiers(rawValue & ~other.rawValue);
    }

    friend constexpr bool operator==(PanelModifiers, PanelModifiers) = default;
    friend size_t qHash(PanelModifiers modifiers, size_t seed = 0) noexcept
    {
        return ::qHash(modifiers.rawValue, seed);
    }
};

constexpr PanelModifiers operator|(PanelModifiers::Bit a, PanelModifiers::Bit b)
{
    return PanelModifiers(a) | PanelModifiers(b);
}

// Which key was pressed, as far as the panel cares.
struct PanelKey {
    enum class Kind {
        digit, // 1 to 9, in `digit`
        returnOrEnter,
        escape,
        space,
        leftArrow,
        rightArrow,
        upArrow,
        downArrow,
        letterC,
        leftBracket,
        rightBracket,
        menu,  // the Menu (context menu) key
        other, // a key without a meaning for the panel
    };

    Kind kind = Kind::other;
    int digit = 0;

    static constexpr PanelKey digitKey(int value) { return PanelKey{Kind::digit, value}; }

    friend constexpr bool operator==(const PanelKey &, const PanelKey &) = default;
    friend size_t qHash(const PanelKey &key, size_t seed = 0) noexcept
    {
        return ::qHash(key.digit, ::qHash(int(key.kind), seed));
    }
};

// One key press in the panel: the modifiers held and the key.
struct PanelKeyEvent {
    PanelModifiers modifiers;
    PanelKey key;

    // The digit 1 to 9 that the physical key with this native key code types
    // on the current layout, whatever the modifiers; nothing for another key.
    using DigitOfKey = std::function<std::optional<int>(quint32 nativeScanCode)>;

    // From a key press that reached the panel: the event's own modifiers
    // (Ctrl, Shift, Alt, Super; every other flag ignored), Return or keypad
    // Enter, Escape, Space, the arrows and the Menu key by key, and the
    // brackets, C and the digits 1 to 9 from key(), which the layout decides.
    // A key that held modifiers turned into another symbol (Shift+1 is "!"
    // on most layouts) is still its digit when `digitOfKey` says so from the
    // event's native key code. Anything else is `other`.
    static PanelKeyEvent from(const QKeyEvent &event, const DigitOfKey &digitOfKey = {});

    friend constexpr bool operator==(const PanelKeyEvent &, const PanelKeyEvent &) = default;
    friend size_t qHash(const PanelKeyEvent &event, size_t seed = 0) noexcept
    {
        return qHash(event.key, qHash(event.modifiers, seed));
    }
};

} // namespace quorin
