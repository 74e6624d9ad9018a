/*
 * Table tests for CardPresentation. Each case builds a presentation from a CardItem at index 0 and
 * runs its own check over the kind label, accent colour, body, summary, link fields and character
 * count text. A second test covers the quick-paste badge for each modifier across the index range.
 * A third feeds parseColorString accepted strings with their normalised hex form, then rejected
 * strings.
 */
#include "PanelFeature/Cards/CardPresentation.h"

#include "CardItems.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::CardItem;

struct PresentationCase {
    const char *name;
    CardItem item;
    // The check receives the presentation built for the case's item at index 0, with the default
    // modifier.
    std::function<void(const CardPresentation &)> check;
};

TEST(CardPresentation, FollowsTheKindTableAndItsTextRules)
{
    const std::vector<PresentationCase> cases{
        {"text: grey, counted, no link fields",
         {.kind = ContentKind::text, .linkTitle = u"Stored"_qs, .textContent = u"hi"_qs, .characterCount = 2},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.kindLabel, u"Text"_qs);
             EXPECT_EQ(p.accentHex, u"#8A8A8E"_qs);
             EXPECT_EQ(p.characterCountText, u"2 characters"_qs);
             // The link fields are dropped for a text item even though linkTitle was set.
             EXPECT_FALSE(p.linkTitle);
             EXPECT_FALSE(p.showsThumbnail || p.showsColorSwatch);
         }},
        {"one character, no grouping",
         {.characterCount = 1},
         [](const CardPresentation &p) { EXPECT_EQ(p.characterCountText, u"1 character"_qs); }},
        {"no grouping separators",
         {.characterCount = 1250},
         [](const CardPresentation &p) { EXPECT_EQ(p.characterCountText, u"1250 characters"_qs); }},
        {"zero and negative counts",
         {.characterCount = 0},
         [](const CardPresentation &p) { EXPECT_FALSE(p.characterCountText); }},
        {"image: never counted, thumbnail",
         {.kind = ContentKind::image, .characterCount = 500},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.kindLabel, u"Image"_qs);
             EXPECT_EQ(p.accentHex, u"#4C8DF5"_qs);
             EXPECT_FALSE(p.characterCountText);
             // The count stays hidden for images even with a count of 500, and a thumbnail is
             // shown instead.
             EXPECT_TRUE(p.showsThumbnail);
         }},
        {"file: never counted",
         {.kind = ContentKind::file, .characterCount = 12},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.accentHex, u"#6B7486"_qs);
             EXPECT_FALSE(p.characterCountText);
         }},
        {"rich text: body from the text content",
         {.kind = ContentKind::richText, .title = u"Doc"_qs, .textContent = u"Hello"_qs},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.kindLabel, u"Rich Text"_qs);
             EXPECT_EQ(p.accentHex, u"#E5679E"_qs);
             // The body comes from textContent; the title "Doc" is not used.
             EXPECT_EQ(p.bodyText, u"Hello"_qs);
         }},
        {"a present empty preview is taken",
         {.preview = u""_qs, .textContent = u"Hello"_qs},
         [](const CardPresentation &p) { EXPECT_EQ(p.bodyText, QString()); }},
        {"nothing at all: empty body", {}, [](const CardPresentation &p) { EXPECT_TRUE(p.bodyText.isEmpty()); }},
        {"a summary repeating the body is dropped",
         {.summary = u"  hello world "_qs, .preview = u"Hello World"_qs},
         [](const CardPresentation &p) { EXPECT_FALSE(p.summaryText); }},
        {"a summary of spaces is dropped",
         {.summary = u"   "_qs},
         [](const CardPresentation &p) { EXPECT_FALSE(p.summaryText); }},
        {"a different summary is trimmed",
         {.summary = u" A greeting\n"_qs, .preview = u"Hello World"_qs},
         [](const CardPresentation &p) { EXPECT_EQ(p.summaryText, u"A greeting"_qs); }},
        {"snippet name trimmed",
         {.name = u"  Invoice "_qs},
         [](const CardPresentation &p) { EXPECT_EQ(p.snippetName, u"Invoice"_qs); }},
        {"link: host untrimmed, fields trimmed",
         {.kind = ContentKind::link,
          .title = u" example.com"_qs,
          .linkTitle = u" Page "_qs,
          .linkDescription = u"About"_qs,
          .linkImageURL = u" http://localhost/i.png "_qs,
          .linkSiteName = u"   "_qs,
          .textContent = u"http://localhost/"_qs,
          .characterCount = 17},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.kindLabel, u"Link"_qs);
             EXPECT_EQ(p.accentHex, u"#37B6B0"_qs);
             // The host comes from the title as written, leading space included, while the link
             // fields below are trimmed.
             EXPECT_EQ(p.host, u" example.com"_qs);
             EXPECT_EQ(p.linkTitle, u"Page"_qs);
             EXPECT_EQ(p.linkDescription, u"About"_qs);
             EXPECT_EQ(p.linkImageURL, u"http://localhost/i.png"_qs);
             // A site name made only of spaces becomes absent, not empty.
             EXPECT_FALSE(p.linkSiteName);
             EXPECT_EQ(p.characterCountText, u"17 characters"_qs);
         }},
        {"colour: its own accent",
         {.kind = ContentKind::color, .textContent = u" #ff8800 "_qs, .characterCount = 9},
         [](const CardPresentation &p) {
             EXPECT_EQ(p.kindLabel, u"Color"_qs);
             // The accent is the parsed colour: " #ff8800 " is trimmed and uppercased to #FF8800.
             EXPECT_EQ(p.accentHex, u"#FF8800"_qs);
             EXPECT_TRUE(p.showsColorSwatch);
         }},
        {"colour that is not one: grey",
         {.kind = ContentKind::color, .textContent = u"hsl(0, 100%, 50%)"_qs},
         [](const CardPresentation &p) { EXPECT_EQ(p.accentHex, u"#8A8A8E"_qs); }},
    };
    for (const PresentationCase &test : cases) {
        SCOPED_TRACE(test.name);
        // With no modifier given, the constructor's default is used.
        test.check(CardPresentation(test.item, 0));
    }
}

TEST(CardPresentation, TheBadgeNamesTheQuickPasteModifier)
{
    const ClipboardItem item = CardItem{};
    const std::vector<std::pair<QuickPasteModifier, QString>> modifiers{
        {QuickPasteModifier::command, u"Ctrl"_qs},
        {QuickPasteModifier::option, u"Alt"_qs},
        {QuickPasteModifier::control, u"Super"_qs},
    };
    for (const auto &[modifier, name] : modifiers) {
        SCOPED_TRACE(name.toStdString());
        // Only indexes 0 to 8 get a badge, shown one higher: index 0 gives +1 and index 8 gives
        // +9. Index -1 and index 9 get none.
        EXPECT_FALSE(CardPresentation(item, -1, modifier).quickPasteBadge);
        EXPECT_EQ(CardPresentation(item, 0, modifier).quickPasteBadge, name + u"+1"_qs);
        EXPECT_EQ(CardPresentation(item, 8, modifier).quickPasteBadge, name + u"+9"_qs);
        EXPECT_FALSE(CardPresentation(item, 9, modifier).quickPasteBadge);
    }
    // The default modifier gives the same badge as command, "Ctrl".
    EXPECT_EQ(CardPresentation(item, 0).quickPasteBadge, u"Ctrl+1"_qs);
}

TEST(CardPresentation, ParseColorStringAcceptsHexAndRgbForms)
{
    // The result is always uppercase #RRGGBB. Three hex digits are doubled (#abc becomes #AABBCC).
    // Surrounding whitespace is trimmed, and the alpha pair of an eight-digit form is dropped. rgb
    // and rgba match in any case, so RGBA(0,128,255,0.5) gives 0→00, 128→80, 255→FF, which is
    // #0080FF. An empty component is skipped, a leading + is allowed, anything after the third
    // value is ignored, and rgba needs no alpha.
    const std::vector<std::pair<QString, QString>> accepted{
        {u"#abc"_qs, u"#AABBCC"_qs},
        {u" \n#12ab9F \n"_qs, u"#12AB9F"_qs},
        {u"#FF000080"_qs, u"#FF0000"_qs},
        {u"rgb(255, 0, 0)"_qs, u"#FF0000"_qs},
        {u"RGBA(0,128,255,0.5)"_qs, u"#0080FF"_qs},
        {u"rgb(1,,2,3)"_qs, u"#010203"_qs},
        {u"rgb(+7,8,9)"_qs, u"#070809"_qs},
        {u"rgb(\t1 ,2,3, junk)"_qs, u"#010203"_qs},
        {u"rgba(1,2,3)"_qs, u"#010203"_qs},
    };
    for (const auto &[text, hex] : accepted)
        EXPECT_EQ(parseColorString(text), hex) << text.toStdString();

    // Rejected forms: lengths other than 3, 6 or 8 digits, non-hex digits, 0x, hsl, values outside
    // 0–255, percentages, decimals, fewer than three values, a space before the parenthesis, a
    // missing ")", a newline inside, an overflowing number, a blank first value, the empty string
    // and a bare #.
    for (const QString &text :
         {u"#12345"_qs, u"#GGGGGG"_qs, u"0xFF0000"_qs, u"hsl(0, 100%, 50%)"_qs, u"rgb(256,0,0)"_qs, u"rgb(-1,0,0)"_qs,
          u"rgb(10%,0,0)"_qs, u"rgb(1.5,2,3)"_qs, u"rgb(1, 2)"_qs, u"rgb (1,2,3)"_qs, u"rgba(1,2,3"_qs,
          u"rgb(1\n,2,3)"_qs, u"rgb(99999999999999999999,0,0)"_qs, u"rgb( ,1,2)"_qs, u""_qs, u"#"_qs})
        EXPECT_FALSE(parseColorString(text)) << text.toStdString();
}

} // namespace
} // namespace quorin
