/*
 * Checks CarbonKeys, which converts keys and modifier masks among Carbon key codes, X keysyms and
 * Qt keys and modifiers. It also checks StoredShortcut, which round-trips a key code and a
 * modifier mask through a two-field JSON object. Each table row is checked in both directions, so
 * every listed mapping must be one-to-one.
 */
#include "Clients/CarbonKeys.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(CarbonKeys, KeysMapBetweenCarbonKeysymsAndQt)
{
    // One key named three ways. keypad marks rows whose Qt key needs the keypad modifier to tell
    // it apart from a main-row key: Qt::Key_1 stands for both 0x12 and 0x53.
    struct Case {
        int carbon;
        quint32 keysym;
        Qt::Key qtKey;
        bool keypad;
    };
    const Case cases[] = {
        {9, 0x76, Qt::Key_V, false},    // V
        {0x00, 0x61, Qt::Key_A, false}, // A
        {0x12, 0x31, Qt::Key_1, false}, // 1
        {0x1D, 0x30, Qt::Key_0, false}, // 0
        {0x21, 0x5b, Qt::Key_BracketLeft, false},
        {0x2B, 0x2c, Qt::Key_Comma, false},
        {0x31, 0x20, Qt::Key_Space, false},
        {0x24, 0xff0d, Qt::Key_Return, false},
        {0x7A, 0xffbe, Qt::Key_F1, false},
        {0x6F, 0xffc9, Qt::Key_F12, false},
        {0x7E, 0xff52, Qt::Key_Up, false},
        {0x53, 0xffb1, Qt::Key_1, true}, // keypad 1
        {0x4C, 0xff8d, Qt::Key_Enter, true},
    };
    for (const Case &c : cases) {
        // Tags any failure with the Carbon code, since one loop covers every row.
        SCOPED_TRACE(c.carbon);
        EXPECT_EQ(CarbonKeys::keysym(c.carbon), c.keysym);
        EXPECT_EQ(CarbonKeys::carbonKeyCode(c.keysym), c.carbon);
        EXPECT_EQ(CarbonKeys::qtKey(c.carbon), c.qtKey);
        // The Qt key alone is ambiguous for keypad rows, so the keypad modifier is what selects
        // 0x53 rather than 0x12 for Qt::Key_1.
        EXPECT_EQ(CarbonKeys::carbonKeyCode(c.qtKey, c.keypad ? Qt::KeypadModifier : Qt::NoModifier), c.carbon);
    }
    // Upper-case keysyms name the same key; unknown codes map to nothing.
    EXPECT_EQ(CarbonKeys::carbonKeyCode(quint32(0x56)), 9); // XK_V
    // A code with no keysym gives an empty optional rather than a default value.
    EXPECT_FALSE(CarbonKeys::keysym(0x7F).has_value());
    EXPECT_FALSE(CarbonKeys::carbonKeyCode(quint32(0x1008ff11)).has_value()); // a media key
}

TEST(CarbonKeys, ModifiersFollowTheKeyMapping)
{
    // Command is Ctrl, Option is Alt, Control is Super.
    struct Case {
        // Each row names one modifier set four ways and is checked in all four conversion
        // directions, plus as display text for the V key.
        int carbon;
        quint16 x11;
        Qt::KeyboardModifiers qt;
        const char *text;
    };
    // Combined bits convert as the union of their single-bit meanings, so 2048 | 4096 gives
    // Alt+Super.
    const Case cases[] = {
        {4608, 0x41, Qt::MetaModifier | Qt::ShiftModifier, "Super+Shift+V"},
        {768, 0x05, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+V"},
        {256, 0x04, Qt::ControlModifier, "Ctrl+V"},
        {2048 | 4096, 0x48, Qt::AltModifier | Qt::MetaModifier, "Alt+Super+V"},
        {0, 0, Qt::NoModifier, "V"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CarbonKeys::x11Modifiers(c.carbon), c.x11);
        EXPECT_EQ(CarbonKeys::carbonModifiers(c.x11), c.carbon);
        EXPECT_EQ(CarbonKeys::qtModifiers(c.carbon), c.qt);
        EXPECT_EQ(CarbonKeys::carbonModifiers(c.qt), c.carbon);
        // displayText takes a StoredShortcut of key code 9 (V) and this row's mask, and writes the
        // modifiers before the key.
        EXPECT_EQ(CarbonKeys::displayText({9, c.carbon}), QString::fromLatin1(c.text));
    }
    // The function bit has no X counterpart.
    EXPECT_EQ(CarbonKeys::x11Modifiers(CarbonKeys::functionMask | CarbonKeys::shiftMask), 0x01);
    // Digit keys are named by their character, so key code 0x12 reads as 1.
    EXPECT_EQ(CarbonKeys::displayText({0x12, 256}), QStringLiteral("Ctrl+1"));
}

TEST(StoredShortcut, JsonFormAndMalformedEntries)
{
    // toJson writes carbonKeyCode first, while fromJson accepts the fields in either order.
    EXPECT_EQ((StoredShortcut{9, 4608}).toJson(), QStringLiteral(R"({"carbonKeyCode":9,"carbonModifiers":4608})"));
    EXPECT_EQ(StoredShortcut::fromJson(QStringLiteral(R"({"carbonModifiers":768,"carbonKeyCode":9})")),
              (StoredShortcut{9, 768}));
    // Each input breaks a different rule: not an object, empty, an array, a missing field, a
    // string value, a non-integer number, or broken JSON. Every one must give an empty optional.
    for (const char *text :
         {"false", "", "[9,4608]", R"({"carbonKeyCode":9})", R"({"carbonKeyCode":"9","carbonModifiers":4608})",
          R"({"carbonKeyCode":9.5,"carbonModifiers":4608})", "{not json"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(StoredShortcut::fromJson(QString::fromLatin1(text)).has_value());
    }
}

} // namespace
} // namespace quorin
