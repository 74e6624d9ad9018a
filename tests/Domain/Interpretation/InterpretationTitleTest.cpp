/*
 * Checks interpretationTitle, which turns a format identifier into a display title. Identifiers
 * found in a fixed, case-sensitive table get their own titles. Any other identifier has each
 * hyphen turned into a space, and each word has its first character uppercased and the rest
 * lowercased.
 */
#include "Domain/Interpretation/InterpretationTitle.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Several identifiers share one title, as the four colour spellings and the four epoch spellings
// do.
TEST(InterpretationTitle, KnownFormatsHaveTheirOwnTitles)
{
    const struct {
        const char *format;
        const char *title;
    } cases[] = {
        {"coords", "Coordinates"},
        {"color", "Color"},
        {"color-hex", "Color"},
        {"color-rgb", "Color"},
        {"color-hsl", "Color"},
        {"epoch-seconds", "Timestamp"},
        {"epoch-millis", "Timestamp"},
        {"epoch-micros", "Timestamp"},
        {"epoch-nanos", "Timestamp"},
        {"datetime", "Date & Time"},
        {"duration", "Duration"},
        {"cron", "Cron Schedule"},
        {"ipv4", "IPv4 Address"},
        {"ipv6", "IPv6 Address"},
        {"mac-address", "MAC Address"},
        {"uuid", "UUID"},
        {"currency", "Currency"},
        {"convert-query", "Conversion"},
        {"temperature", "Temperature"},
        {"datasize", "Data Size"},
        {"expr", "Calculation"},
        {"hex", "Hexadecimal"},
        {"json", "JSON"},
        {"base64", "Base64"},
        {"permissions", "Permissions"},
        {"length", "Length"},
        {"weight", "Weight"},
        {"volume", "Volume"},
        {"speed", "Speed"},
        {"pressure", "Pressure"},
        {"energy", "Energy"},
        {"angle", "Angle"},
        {"area", "Area"},
        {"jwt", "JSON Web Token"},
        {"isbn", "ISBN"},
    };
    // The format is streamed into the failure message so the failing row is named.
    for (const auto &c : cases)
        EXPECT_EQ(interpretationTitle(QString::fromUtf8(c.format)), QString::fromUtf8(c.title)) << c.format;
}

TEST(InterpretationTitle, OtherFormatsAreCapitalisedWordByWord)
{
    // An empty format gives an empty title, and mixed case inside a word is flattened, so MyFormat
    // loses its inner capital.
    const struct {
        const char16_t *format;
        const char16_t *title;
    } cases[] = {
        {u"url-parser", u"Url Parser"},
        {u"text", u"Text"},
        {u"plus-code", u"Plus Code"},
        {u"MyFormat", u"Myformat"},
        {u"", u""},
        // Lookup is case-sensitive: these miss the table and are capitalised.
        {u"Color", u"Color"},
        {u"COORDS", u"Coords"},
        {u"IPV4", u"Ipv4"},
        // Words split at spaces, tabs and line breaks, which are kept.
        {u"a-b\tc\nd", u"A B\tC\nD"},
        {u"--x", u"  X"},
        {u"\u00dfa-\u00e9T\u00c9", u"SSa \u00c9t\u00e9"},
    };
    // The last row shows full case mapping. ß uppercases to two letters, SS, so a title can be
    // longer than its format, and É lowercases to é. The two leading hyphens in "--x" become two
    // spaces, and the word starts at x.
    for (const auto &c : cases)
        EXPECT_EQ(interpretationTitle(QString::fromUtf16(c.format)), QString::fromUtf16(c.title));
}

} // namespace
} // namespace quorin
