#include "SymbolIcons/HexColor.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(HexColor, ReadsTheThreeFormsWithAnOptionalHash)
{
    const HexColorComponents red{1, 59 / 255.0, 48 / 255.0, 1};
    EXPECT_EQ(hexColorComponents(u"#FF3B30"), red);
    EXPECT_EQ(hexColorComponents(u"FF3B30"), red);
    // The alpha byte comes last.
    EXPECT_EQ(hexColorComponents(u"#FF000080"), (HexColorComponents{1, 0, 0, 128 / 255.0}));
    EXPECT_EQ(hexColorComponents(u"#abc"), hexColorComponents(u"#AABBCC"));
    EXPECT_EQ(hexColorComponents(u"#F80"), hexColorComponents(u"#FF8800"));
    // A sign counts in the length; after "-" only zeros read.
    EXPECT_EQ(hexColorComponents(u"#+0F0F0"), (HexColorComponents{0, 240 / 255.0, 240 / 255.0, 1}));
    EXPECT_EQ(hexColorComponents(u"-00000"), (HexColorComponents{0, 0, 0, 1}));
}

TEST(HexColor, RefusesEverythingElseAndTheAdapterFallsBack)
{
    for (const char16_t *text : {u"", u"#", u"##FF0000", u" #FF0000", u"#FF0000 ", u"#12345", u"#1234567", u"#GG0000",
                                 u"#12345678901234567", u"-00001", u"+FFF", u"#-FF", u"0xFF00"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_FALSE(hexColorComponents(text));
        EXPECT_EQ(colorFromHex(text, QColor(0x8E, 0x8E, 0x93)), QColor(0x8E, 0x8E, 0x93));
    }
    const QColor accent = colorFromHex(u"#FF8800", Qt::black);
    EXPECT_EQ(accent, QColor(0xFF, 0x88, 0x00));
    EXPECT_EQ(colorFromHex(u"#FF000080", Qt::black).alpha(), 128);
    EXPECT_EQ(colorFromHex(u"#FF3B30", Qt::black), QColor(0xFF, 0x3B, 0x30));
}

} // namespace
} // namespace quorin
