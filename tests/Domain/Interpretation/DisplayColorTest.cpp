/*
 * Tests DisplayColor. parseDisplayColor must accept the hex, rgb/rgba and hsl/hsla notations, each
 * within strict bounds, and refuse everything else with nullopt. The colour must format itself as
 * upper-case hex, rgb or rgba, and hsl or hsla, with alpha rendered to two decimals. An absent
 * alpha must stay distinct from an opaque 255 in both equality and hashing.
 */
#include "Domain/Interpretation/DisplayColor.h"

#include <gtest/gtest.h>

#include <QSet>

namespace quorin {

// Prints the channels as numbers and a missing alpha as "absent" in failure messages; the int
// casts keep 8-bit channels from printing as characters.
void PrintTo(const DisplayColor &color, std::ostream *os)
{
    *os << int(color.red) << ", " << int(color.green) << ", " << int(color.blue) << ", "
        << (color.alpha ? std::to_string(*color.alpha) : std::string("absent"));
}

namespace {

constexpr auto none = std::nullopt;

struct ParseCase {
    const char16_t *text;
    std::optional<DisplayColor> expected;
};

// Hex takes # or 0x with six or eight digits, or three digits with # or no prefix, each digit
// doubled (F80 gives FF, 88, 00). A bare six-digit form, and 0x with three digits, are refused. An
// eight-digit # value puts alpha last, while 0x puts it first.
TEST(DisplayColor, ParsesEveryNotation)
{
    // An rgba alpha above 1 is read as a 0-255 byte (2 stays 2, 256 is refused). A fraction is
    // scaled by 255 and truncated (0.5 gives 127), and 1.5 is refused. Finite percentages are
    // clamped, so 150% gives 255. Hue must lie in 0-360, with 360 giving red; saturation and
    // lightness may omit % but not exceed 100. Names are lower case with no space before the
    // parenthesis, channels are comma-separated integers up to 255, and a newline inside is
    // refused.
    const ParseCase cases[] = {
        {u"  #ff8800 \n", DisplayColor{255, 136, 0, none}},
        {u"#F80", DisplayColor{255, 136, 0, none}},
        {u"F80", DisplayColor{255, 136, 0, none}},
        {u"bad", DisplayColor{187, 170, 221, none}},
        {u"123", DisplayColor{17, 34, 51, none}},
        {u"#ff880080", DisplayColor{255, 136, 0, 128}},
        {u"0x80ff8800", DisplayColor{255, 136, 0, 128}},
        {u"0XFF8800", DisplayColor{255, 136, 0, none}},
        {u"#+f+f+f", DisplayColor{15, 15, 15, none}},
        {u"rgb(255,136,0)", DisplayColor{255, 136, 0, none}},
        {u"rgb( 255 , 136 , 0 )", DisplayColor{255, 136, 0, none}},
        {u"rgb(\u00a0255\t, 136, 0)", DisplayColor{255, 136, 0, none}},
        {u"rgb(-0, +5, 007)", DisplayColor{0, 5, 7, none}},
        {u"rgba(0, 0, 0, 0.5)", DisplayColor{0, 0, 0, 127}},
        {u"rgba(0, 0, 0, 50%)", DisplayColor{0, 0, 0, 127}},
        {u"rgba(0, 0, 0, 50 %)", DisplayColor{0, 0, 0, 127}},
        {u"rgba(0, 0, 0, 1)", DisplayColor{0, 0, 0, 255}},
        {u"rgba(0, 0, 0, 2)", DisplayColor{0, 0, 0, 2}},
        {u"rgba(0, 0, 0, 128)", DisplayColor{0, 0, 0, 128}},
        {u"rgba(0, 0, 0, 150%)", DisplayColor{0, 0, 0, 255}},
        {u"rgba(0, 0, 0, -20%)", DisplayColor{0, 0, 0, 0}},
        {u"rgba(0, 0, 0, 0x1p-1)", DisplayColor{0, 0, 0, 127}},
        {u"hsl(120deg, 100%, 50%)", DisplayColor{0, 255, 0, none}},
        {u"hsl(120 deg, 100%, 50%)", DisplayColor{0, 255, 0, none}},
        {u"hsl(120, 100, 50)", DisplayColor{0, 255, 0, none}},
        {u"hsl(360, 100%, 50%)", DisplayColor{255, 0, 0, none}},
        {u"hsl(0, 0%, 50%)", DisplayColor{127, 127, 127, none}},
        {u"hsl(210, 50%, 40%)", DisplayColor{50, 101, 153, none}},
        {u"hsla(120, 100%, 50%, 0.5)", DisplayColor{0, 255, 0, 127}},
        // Rejected.
        {u"ff8800", none},
        {u"0xF80", none},
        {u"#ff88", none},
        {u"#f\u00e980", none},
        {u"rgb(255 136 0)", none},
        {u"rgb(100%, 0%, 0%)", none},
        {u"rgb(255.0, 0, 0)", none},
        {u"rgb(256, 0, 0)", none},
        {u"RGB(255, 0, 0)", none},
        {u"rgb (255, 0, 0)", none},
        {u"rgb(255, 0, 0,)", none},
        {u"rgb(255, 0, 0) x", none},
        {u"rgb(255/0/0)", none},
        {u"rgb(255,\n0, 0)", none},
        {u"rgba(0, 0, 0, 1.5)", none},
        {u"rgba(0, 0, 0, 256)", none},
        {u"rgba(0, 0, 0, 1e999%)", none},
        {u"rgba(0, 0, 0, nan)", none},
        {u"rgba(255, 0, 0)", none},
        {u"rgb(255, 0, 0, 0.5)", none},
        {u"hsl(361, 50%, 50%)", none},
        {u"hsl(-1, 50%, 50%)", none},
        {u"hsl(120, 101%, 50%)", none},
        {u"hsl(120DEG, 100%, 50%)", none},
        {u"hsl(2rad, 100%, 50%)", none},
        {u"hsl( \n120, 100%, 50%)", none},
        {u"hsla(120, 100%, 50%)", none},
        {u"", none},
        {u"#", none},
    };
    for (const ParseCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseDisplayColor(text), c.expected) << text.toStdString();
    }
}

struct FormatCase {
    DisplayColor color;
    const char *hex;
    const char *rgb;
    const char *hsl;
};

TEST(DisplayColor, FormatsHexRgbAndHsl)
{
    // Hex is upper case with alpha appended. rgb and hsl become rgba and hsla with a two-decimal
    // alpha when one is set. The HSL figures are truncated: grey 127 has lightness 49.8% and is
    // written 49%, 238,170,51 has 56.7% and is written 56%, and 255,0,1 has hue 359.8 and is
    // written 359.
    const FormatCase cases[] = {
        {{255, 136, 0, none}, "#FF8800", "rgb(255, 136, 0)", "hsl(32, 100%, 50%)"},
        {{255, 136, 0, 128}, "#FF880080", "rgba(255, 136, 0, 0.50)", "hsla(32, 100%, 50%, 0.50)"},
        {{10, 11, 12, none}, "#0A0B0C", "rgb(10, 11, 12)", "hsl(210, 9%, 4%)"},
        {{127, 127, 127, none}, "#7F7F7F", "rgb(127, 127, 127)", "hsl(0, 0%, 49%)"},
        {{128, 128, 128, none}, "#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)"},
        {{238, 170, 51, none}, "#EEAA33", "rgb(238, 170, 51)", "hsl(38, 84%, 56%)"},
        {{0, 255, 255, none}, "#00FFFF", "rgb(0, 255, 255)", "hsl(180, 100%, 50%)"},
        {{255, 255, 0, none}, "#FFFF00", "rgb(255, 255, 0)", "hsl(60, 100%, 50%)"},
        {{255, 0, 255, none}, "#FF00FF", "rgb(255, 0, 255)", "hsl(300, 100%, 50%)"},
        {{128, 128, 129, none}, "#808081", "rgb(128, 128, 129)", "hsl(240, 0%, 50%)"},
        {{255, 0, 1, none}, "#FF0001", "rgb(255, 0, 1)", "hsl(359, 100%, 50%)"},
        {{0, 0, 0, 0}, "#00000000", "rgba(0, 0, 0, 0.00)", "hsla(0, 0%, 0%, 0.00)"},
    };
    for (const FormatCase &c : cases) {
        EXPECT_EQ(c.color.hexString(), QLatin1String(c.hex));
        EXPECT_EQ(c.color.rgbString(), QLatin1String(c.rgb));
        EXPECT_EQ(c.color.hslString(), QLatin1String(c.hsl));
    }
}

TEST(DisplayColor, AlphaFractionRoundsHalfAwayFromZeroToTwoDecimals)
{
    // The fraction is alpha/255 shown to two places: 2/255 ≈ 0.0078 gives 0.01, 13/255 ≈ 0.051
    // gives 0.05, and 254/255 ≈ 0.996 gives 1.00.
    const std::pair<int, const char *> cases[] = {
        {0, "0.00"},   {1, "0.00"},   {2, "0.01"},   {13, "0.05"},  {64, "0.25"},
        {127, "0.50"}, {128, "0.50"}, {191, "0.75"}, {254, "1.00"}, {255, "1.00"},
    };
    for (const auto &[alpha, text] : cases) {
        EXPECT_EQ(formatAlphaComponent(alpha / 255.0), QLatin1String(text)) << alpha;
        // rgbString must end with the same text, so it formats alpha the same way.
        EXPECT_TRUE(DisplayColor({0, 0, 0, quint8(alpha)}).rgbString().endsWith(QLatin1String(text) + u')'));
    }
    // 0.125 is exact in binary, so this pins the half case to 0.13 rather than the even 0.12.
    EXPECT_EQ(formatAlphaComponent(0.125), QStringLiteral("0.13"));
}

TEST(DisplayColor, AbsentAlphaDiffersFromOpaque)
{
    const DisplayColor absent{1, 2, 3, none};
    const DisplayColor opaque{1, 2, 3, 255};
    EXPECT_NE(absent, opaque);
    // Two entries remain: both absent-alpha copies merge, while the opaque colour stays separate,
    // so the hash also tells them apart.
    EXPECT_EQ(QSet<DisplayColor>({absent, opaque, DisplayColor{1, 2, 3, none}}).size(), 2);
}

} // namespace
} // namespace quorin
