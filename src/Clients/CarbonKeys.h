#pragma once

#include "Clients/StoredShortcut.h"

#include <QString>
#include <Qt>

#include <optional>

namespace quorin {

// Tables between Carbon virtual key codes and X keysyms / Qt keys, and between
// the Carbon modifier mask and X / Qt modifiers. The modifiers map as Quorin
// maps keys everywhere: Command is Ctrl, Option is Alt, Control is Super.
namespace CarbonKeys {

inline constexpr int commandMask = 0x100;
inline constexpr int shiftMask = 0x200;
inline constexpr int optionMask = 0x800;
inline constexpr int controlMask = 0x1000;
inline constexpr int functionMask = 0x20000;

// The X keysym of a Carbon key code (lower-case for letters).
std::optional<quint32> keysym(int carbonKeyCode);
// The Carbon key code of an X keysym (either case for letters).
std::optional<int> carbonKeyCode(quint32 keysym);

// Qt key (with Qt::KeypadModifier for keypad keys) <-> Carbon key code.
std::optional<int> carbonKeyCode(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
std::optional<Qt::Key> qtKey(int carbonKeyCode);

// Carbon modifier mask <-> X modifier mask (Shift, Control, Mod1 = Alt,
// Mod4 = Super). The function bit has no X counterpart and is dropped.
quint16 x11Modifiers(int carbonModifiers);
int carbonModifiers(quint16 x11Modifiers);

Qt::KeyboardModifiers qtModifiers(int carbonModifiers);
int carbonModifiers(Qt::KeyboardModifiers modifiers);

// A shortcut written the Linux way: "Super+Shift+V", "Ctrl+1".
QString displayText(const StoredShortcut &shortcut);

} // namespace CarbonKeys

} // namespace quorin
