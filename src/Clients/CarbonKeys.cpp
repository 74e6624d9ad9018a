/*
 * Translates keys and modifiers between Carbon virtual key codes and their X11 and Qt
 * counterparts, using two constant tables that are scanned linearly on every call. Each key
 * function walks keyTable and takes the first row that matches its input, so the table order
 * decides which row wins. Each modifier function walks modifierTable and ORs together the target
 * bits of every row whose source bit is set. displayText uses both tables to spell a stored
 * shortcut as text, and no state is kept between calls.
 */
#include "Clients/CarbonKeys.h"

#include <QKeySequence>

#include <array>
#include <cmath>

namespace quorin {

namespace {

// One physical key: its Carbon code, the X keysym it types unshifted, its Qt key, and whether it
// is on the numeric keypad. keypad defaults to false, so only keypad rows set it. That flag is
// what separates the keypad digits from the main-row digits, which share a Qt key.
struct KeyRow {
    int carbon;
    quint32 keysym;
    int qtKey;
    bool keypad = false;
};

// Carbon's virtual key codes (positions on the ANSI keyboard) with the X keysym
// and Qt key each position types on a US layout.
constexpr KeyRow keyTable[] = {
    {0x00, 0x61, Qt::Key_A},
    {0x0B, 0x62, Qt::Key_B},
    {0x08, 0x63, Qt::Key_C},
    {0x02, 0x64, Qt::Key_D},
    {0x0E, 0x65, Qt::Key_E},
    {0x03, 0x66, Qt::Key_F},
    {0x05, 0x67, Qt::Key_G},
    {0x04, 0x68, Qt::Key_H},
    {0x22, 0x69, Qt::Key_I},
    {0x26, 0x6a, Qt::Key_J},
    {0x28, 0x6b, Qt::Key_K},
    {0x25, 0x6c, Qt::Key_L},
    {0x2E, 0x6d, Qt::Key_M},
    {0x2D, 0x6e, Qt::Key_N},
    {0x1F, 0x6f, Qt::Key_O},
    {0x23, 0x70, Qt::Key_P},
    {0x0C, 0x71, Qt::Key_Q},
    {0x0F, 0x72, Qt::Key_R},
    {0x01, 0x73, Qt::Key_S},
    {0x11, 0x74, Qt::Key_T},
    {0x20, 0x75, Qt::Key_U},
    {0x09, 0x76, Qt::Key_V},
    {0x0D, 0x77, Qt::Key_W},
    {0x07, 0x78, Qt::Key_X},
    {0x10, 0x79, Qt::Key_Y},
    {0x06, 0x7a, Qt::Key_Z},
    {0x1D, 0x30, Qt::Key_0},
    {0x12, 0x31, Qt::Key_1},
    {0x13, 0x32, Qt::Key_2},
    {0x14, 0x33, Qt::Key_3},
    {0x15, 0x34, Qt::Key_4},
    {0x17, 0x35, Qt::Key_5},
    {0x16, 0x36, Qt::Key_6},
    {0x1A, 0x37, Qt::Key_7},
    {0x1C, 0x38, Qt::Key_8},
    {0x19, 0x39, Qt::Key_9},
    {0x18, 0x3d, Qt::Key_Equal},
    {0x1B, 0x2d, Qt::Key_Minus},
    {0x1E, 0x5d, Qt::Key_BracketRight},
    {0x21, 0x5b, Qt::Key_BracketLeft},
    {0x27, 0x27, Qt::Key_Apostrophe},
    {0x29, 0x3b, Qt::Key_Semicolon},
    {0x2A, 0x5c, Qt::Key_Backslash},
    {0x2B, 0x2c, Qt::Key_Comma},
    {0x2C, 0x2f, Qt::Key_Slash},
    {0x2F, 0x2e, Qt::Key_Period},
    {0x32, 0x60, Qt::Key_QuoteLeft},
    {0x24, 0xff0d, Qt::Key_Return},
    {0x30, 0xff09, Qt::Key_Tab},
    {0x31, 0x20, Qt::Key_Space},
    {0x33, 0xff08, Qt::Key_Backspace},
    {0x35, 0xff1b, Qt::Key_Escape},
    {0x75, 0xffff, Qt::Key_Delete},
    {0x72, 0xff63, Qt::Key_Insert},
    {0x73, 0xff50, Qt::Key_Home},
    {0x77, 0xff57, Qt::Key_End},
    {0x74, 0xff55, Qt::Key_PageUp},
    {0x79, 0xff56, Qt::Key_PageDown},
    {0x7B, 0xff51, Qt::Key_Left},
    {0x7C, 0xff53, Qt::Key_Right},
    {0x7D, 0xff54, Qt::Key_Down},
    {0x7E, 0xff52, Qt::Key_Up},
    {0x7A, 0xffbe, Qt::Key_F1},
    {0x78, 0xffbf, Qt::Key_F2},
    {0x63, 0xffc0, Qt::Key_F3},
    {0x76, 0xffc1, Qt::Key_F4},
    {0x60, 0xffc2, Qt::Key_F5},
    {0x61, 0xffc3, Qt::Key_F6},
    {0x62, 0xffc4, Qt::Key_F7},
    {0x64, 0xffc5, Qt::Key_F8},
    {0x65, 0xffc6, Qt::Key_F9},
    {0x6D, 0xffc7, Qt::Key_F10},
    {0x67, 0xffc8, Qt::Key_F11},
    {0x6F, 0xffc9, Qt::Key_F12},
    {0x69, 0xffca, Qt::Key_F13},
    {0x6B, 0xffcb, Qt::Key_F14},
    {0x71, 0xffcc, Qt::Key_F15},
    {0x6A, 0xffcd, Qt::Key_F16},
    {0x40, 0xffce, Qt::Key_F17},
    {0x4F, 0xffcf, Qt::Key_F18},
    {0x50, 0xffd0, Qt::Key_F19},
    {0x5A, 0xffd1, Qt::Key_F20},
    {0x52, 0xffb0, Qt::Key_0, true},
    {0x53, 0xffb1, Qt::Key_1, true},
    {0x54, 0xffb2, Qt::Key_2, true},
    {0x55, 0xffb3, Qt::Key_3, true},
    {0x56, 0xffb4, Qt::Key_4, true},
    {0x57, 0xffb5, Qt::Key_5, true},
    {0x58, 0xffb6, Qt::Key_6, true},
    {0x59, 0xffb7, Qt::Key_7, true},
    {0x5B, 0xffb8, Qt::Key_8, true},
    {0x5C, 0xffb9, Qt::Key_9, true},
    {0x41, 0xffae, Qt::Key_Period, true},
    {0x43, 0xffaa, Qt::Key_Asterisk, true},
    {0x45, 0xffab, Qt::Key_Plus, true},
    {0x4B, 0xffaf, Qt::Key_Slash, true},
    {0x4C, 0xff8d, Qt::Key_Enter, true},
    {0x4E, 0xffad, Qt::Key_Minus, true},
    {0x51, 0xffbd, Qt::Key_Equal, true},
};

// Bits of the X modifier state; every result of x11Modifiers is an OR of these four.
constexpr quint16 xShift = 0x0001;   // ShiftMask
constexpr quint16 xControl = 0x0004; // ControlMask
constexpr quint16 xAlt = 0x0008;     // Mod1Mask
constexpr quint16 xSuper = 0x0040;   // Mod4Mask

// Links one Carbon modifier bit to its X bit, its Qt flag and the label displayText writes for it.
// A Carbon bit without a row, such as functionMask, is lost by every conversion, Qt as well as X.
struct ModifierRow {
    int carbon;
    quint16 x11;
    Qt::KeyboardModifier qt;
    const char *name;
};

// In the order modifiers are written: "Ctrl+Alt+Super+Shift+V".
constexpr ModifierRow modifierTable[] = {
    {CarbonKeys::commandMask, xControl, Qt::ControlModifier, "Ctrl"},
    {CarbonKeys::optionMask, xAlt, Qt::AltModifier, "Alt"},
    {CarbonKeys::controlMask, xSuper, Qt::MetaModifier, "Super"},
    {CarbonKeys::shiftMask, xShift, Qt::ShiftModifier, "Shift"},
};

// Linear search that returns the first row with that Carbon code, or null when the code is not in
// the table. Each caller turns null into an empty result or into fallback text.
const KeyRow *rowForCarbon(int carbon)
{
    for (const KeyRow &row : keyTable) {
        if (row.carbon == carbon)
            return &row;
    }
    return nullptr;
}

} // namespace

namespace CarbonKeys {

// Empty when the Carbon code has no row. Letters come back lower-case because the table stores
// only the lower-case keysyms.
std::optional<quint32> keysym(int carbonKeyCode)
{
    if (const KeyRow *row = rowForCarbon(carbonKeyCode))
        return row->keysym;
    return std::nullopt;
}

std::optional<int> carbonKeyCode(quint32 keysym)
{
    // Upper-case letter keysyms are folded to lower case so that both cases find the same row. For
    // example, 0x41 plus 0x20 is 0x61, the keysym in Key_A's row, which gives Carbon code 0x00.
    // All other keysyms are matched exactly.
    if (keysym >= 0x41 && keysym <= 0x5a) // XK_A .. XK_Z
        keysym += 0x20;
    for (const KeyRow &row : keyTable) {
        if (row.keysym == keysym)
            return row.carbon;
    }
    return std::nullopt;
}

// Of the modifiers, only KeypadModifier matters. With it, Qt::Key_0 matches the keypad row (Carbon
// 0x52); without it, the main-row 0x1D.
std::optional<int> carbonKeyCode(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    for (const KeyRow &row : keyTable) {
        if (row.qtKey == key && row.keypad == keypad)
            return row.carbon;
    }
    return std::nullopt;
}

// Keypad rows give the same Qt key as their main-row twins, so the result no longer shows whether
// the key was on the keypad.
std::optional<Qt::Key> qtKey(int carbonKeyCode)
{
    if (const KeyRow *row = rowForCarbon(carbonKeyCode))
        return Qt::Key(row->qtKey);
    return std::nullopt;
}

// Example: commandMask | shiftMask (0x300) gives xControl | xShift = 0x0005. Bits with no row,
// such as functionMask, add nothing.
quint16 x11Modifiers(int carbonModifiers)
{
    quint16 result = 0;
    for (const ModifierRow &row : modifierTable) {
        if (carbonModifiers & row.carbon)
            result |= row.x11;
    }
    return result;
}

// Inverse of x11Modifiers over the same table; any X bit other than the four listed is ignored.
int carbonModifiers(quint16 x11Modifiers)
{
    int result = 0;
    for (const ModifierRow &row : modifierTable) {
        if (x11Modifiers & row.x11)
            result |= row.carbon;
    }
    return result;
}

// Same walk as x11Modifiers but into Qt flags, so Carbon Control comes out as MetaModifier. The
// result never holds KeypadModifier.
Qt::KeyboardModifiers qtModifiers(int carbonModifiers)
{
    Qt::KeyboardModifiers result;
    for (const ModifierRow &row : modifierTable) {
        if (carbonModifiers & row.carbon)
            result |= row.qt;
    }
    return result;
}

// Qt flags without a row, KeypadModifier among them, are ignored, so the result holds at most the
// four mapped Carbon bits.
int carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = 0;
    for (const ModifierRow &row : modifierTable) {
        if (modifiers.testFlag(row.qt))
            result |= row.carbon;
    }
    return result;
}

// Modifier labels come first, in table order, then the key, all joined by '+'. Example:
// controlMask | shiftMask (0x1200) with Carbon code 0x09 gives "Super" and "Shift", then Key_V's
// text "V", so "Super+Shift+V".
QString displayText(const StoredShortcut &shortcut)
{
    QStringList parts;
    for (const ModifierRow &row : modifierTable) {
        if (shortcut.carbonModifiers & row.carbon)
            parts.append(QLatin1String(row.name));
    }
    const KeyRow *row = rowForCarbon(shortcut.carbonKeyCode);
    // A code missing from keyTable still gets text, its decimal number: code 0x99 shows as "Key
    // 153".
    if (!row) {
        parts.append(QStringLiteral("Key %1").arg(shortcut.carbonKeyCode));
    } else {
        // PortableText spells the key in English whatever the locale. Keypad keys get the "Num "
        // prefix because their Qt key alone reads the same as the main-row key.
        QString key = QKeySequence(row->qtKey).toString(QKeySequence::PortableText);
        if (row->keypad)
            key.prepend(QStringLiteral("Num "));
        parts.append(key);
    }
    return parts.join(u'+');
}

} // namespace CarbonKeys

} // namespace quorin
