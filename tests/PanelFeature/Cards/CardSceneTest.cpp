/*
 * Checks CardScene::layOut, which turns a CardSceneInput into a frame split into header, content
 * and footer rectangles plus a list of elements named by role. The helpers build an input from a
 * test item with a fixed age string and the kind label as header title, make solid pictures, and
 * copy one element out by role. Each test lays out a scene and then asserts on the rectangles,
 * texts, colours and symbols of named elements. Together they cover both layouts, every content
 * kind, the interpretation slot, loading, summaries, the footer and the link variants.
 */
#include "PanelFeature/Cards/CardScene.h"

#include "CardItems.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::CardItem;

// 2000 repetitions of a five-character word give 10,000 characters, far more than any text area
// holds, so every block it fills has to wrap, cut or elide.
const QString longText = QString(u"word "_qs).repeated(2000);

// The index defaults to 0; the footer test shows index 0 with the quick-paste badge and index 9
// without it.
CardSceneInput input(const ClipboardItem &item, PanelCardLayout layout = PanelCardLayout::standard, qsizetype index = 0)
{
    // The designated initializers run in order, so presentation is built before the next lines
    // read it; headerTitle copies its kindLabel, which is why a plain text item's title reads
    // "Text".
    CardSceneInput in{.layout = layout, .presentation = CardPresentation(item, index), .kind = item.kind};
    in.itemTitle = item.title;
    in.headerTitle = in.presentation.kindLabel;
    // A fixed age keeps subtitle expectations such as "Text · 5 minutes ago" independent of any
    // clock.
    in.age = u"5 minutes ago"_qs;
    return in;
}

QImage picture(QSize size)
{
    // A non-null image of exactly the asked size; tests use that size to drive letterboxing (800 ×
    // 200 is 4:1) and icon scaling (44 drawn at 22).
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    return image;
}

// A copy: the tests often ask a scene laid out in the same expression, which
// is gone by the next statement.
CardElement element(const CardScene &scene, QStringView role)
{
    // find returns a pointer into the scene's element list, or null when no element has that role.
    const CardElement *found = scene.find(role);
    // Throwing inside a TEST body makes gtest fail that test and print the role, instead of
    // dereferencing null.
    if (!found)
        throw std::runtime_error("no element " + role.toString().toStdString());
    return *found;
}

// The regions stack without gaps: standard content is 280 - 56 - 34 = 190 high and starts at the
// header's bottom 56, so the footer starts at 56 + 190 = 246; expanded gives 300 - 60 - 34 = 206
// and a footer at 266.
TEST(CardScene, TheRegionsOfBothLayouts)
{
    const ClipboardItem item = CardItem{.textContent = u"hi"_qs};
    const CardScene standard = CardScene::layOut(input(item));
    EXPECT_EQ(standard.frame, QRectF(0, 0, 256, 280));
    EXPECT_EQ(standard.header, QRectF(0, 0, 256, 56));
    EXPECT_EQ(standard.content, QRectF(0, 56, 256, 190));
    EXPECT_EQ(standard.footer, QRectF(0, 246, 256, 34));

    const CardScene expanded = CardScene::layOut(input(item, PanelCardLayout::expanded));
    EXPECT_EQ(expanded.frame, QRectF(0, 0, 300, 300));
    EXPECT_EQ(expanded.header, QRectF(0, 0, 300, 60));
    EXPECT_EQ(expanded.content, QRectF(0, 60, 300, 206));
    EXPECT_EQ(expanded.footer, QRectF(0, 266, 300, 34));
    // The icon box sits inside the padding, 22 square.
    EXPECT_EQ(element(expanded, u"header.icon").rect.right(), 300 - 12 - 3);
}

TEST(CardScene, HeaderTextsOverSnippetNameAndInterpretation)
{
    // Without a name the title is the header title and the subtitle is only the age; an
    // interpretation swaps the title to "Color" and names the source kind; a snippet name takes
    // the title and pushes the kind or interpretation label into the subtitle.
    struct Case {
        std::optional<QString> name;
        bool interpretation;
        QString title;
        QString subtitle;
    };
    const std::vector<Case> cases{
        {std::nullopt, false, u"Text"_qs, u"5 minutes ago"_qs},
        {std::nullopt, true, u"Color"_qs, u"From Text · 5 minutes ago"_qs},
        {u"Reply"_qs, false, u"Reply"_qs, u"Text · 5 minutes ago"_qs},
        {u"Reply"_qs, true, u"Reply"_qs, u"Color · 5 minutes ago"_qs},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.title.toStdString() + " " + test.subtitle.toStdString());
        const ClipboardItem item = CardItem{.name = test.name, .textContent = u"#FF8800"_qs};
        CardSceneInput in = input(item);
        in.hasInterpretation = test.interpretation;
        // input() set headerTitle to the kind label, so an interpreted case overrides it here as a
        // caller would.
        if (test.interpretation)
            in.headerTitle = u"Color"_qs;
        const CardScene scene = CardScene::layOut(in);
        EXPECT_EQ(element(scene, u"header.title").text.lines.front().text, test.title);
        EXPECT_EQ(element(scene, u"header.subtitle").text.lines.front().text, test.subtitle);
        // The interpretation slot and the body preview never appear together in these four cases.
        EXPECT_EQ(scene.interpretationSlot.has_value(), test.interpretation);
        EXPECT_EQ(scene.has(u"content.body"), !test.interpretation) << "the interpretation replaces the preview";
    }

    // A long snippet name: one line, cut with "…".
    const CardScene named = CardScene::layOut(input(CardItem{.name = longText}));
    const TextBlock &title = element(named, u"header.title").text;
    ASSERT_EQ(title.lines.size(), 1);
    EXPECT_TRUE(title.lines.front().text.endsWith(u'…'));
    // The cut title has to end before the trailing 22-square icon box.
    EXPECT_LE(element(named, u"header.title").rect.right(), 256 - 10 - 22);
}

TEST(CardScene, TheContentOfEveryKindAndTheInterpretationInItsPlace)
{
    // Each kind is paired with the one role that proves its own preview was drawn.
    const std::vector<std::pair<CardItem, QString>> kinds{
        {{.kind = ContentKind::text, .textContent = u"t"_qs}, u"content.body"_qs},
        {{.kind = ContentKind::richText, .textContent = u"r"_qs}, u"content.body"_qs},
        {{.kind = ContentKind::image}, u"content.placeholder"_qs},
        {{.kind = ContentKind::link, .textContent = u"http://localhost/"_qs}, u"content.url"_qs},
        {{.kind = ContentKind::file, .title = u"a.pdf"_qs}, u"content.caption"_qs},
        {{.kind = ContentKind::color, .textContent = u"#FF8800"_qs}, u"content.swatch"_qs},
    };
    for (const auto &[item, role] : kinds) {
        SCOPED_TRACE(role.toStdString());
        CardSceneInput in = input(item);
        EXPECT_TRUE(CardScene::layOut(in).has(role));
        // With an interpretation the slot takes the whole content rectangle and every content.*
        // element is dropped, whatever the kind.
        in.hasInterpretation = true;
        const CardScene interpreted = CardScene::layOut(in);
        EXPECT_EQ(interpreted.interpretationSlot, interpreted.content);
        for (const CardElement &e : interpreted.elements)
            EXPECT_FALSE(e.role.startsWith(u"content.")) << e.role.toStdString();
    }
    const CardScene colour =
        CardScene::layOut(input(CardItem{.kind = ContentKind::color, .textContent = u"#FF8800"_qs}));
    // The colour parsed from "#FF8800" tints both the header band and the swatch, while the hex
    // text is shown exactly as copied.
    EXPECT_EQ(element(colour, u"header.band").color, QColor(0xFF, 0x88, 0x00));
    EXPECT_EQ(element(colour, u"content.swatch").color, QColor(0xFF, 0x88, 0x00));
    EXPECT_EQ(element(colour, u"content.hex").text.lines.front().text, u"#FF8800"_qs);
}

TEST(CardScene, TheLoadingIndicatorAndTheMissingApplicationIcon)
{
    CardSceneInput in = input(CardItem{.textContent = u"t"_qs});
    // busyIndicator is an optional rectangle, empty until an interpretation is loading.
    EXPECT_FALSE(CardScene::layOut(in).busyIndicator);
    in.isInterpretationLoading = true;
    // A 16 square whose right edge is 8 in from the card's right edge (256 - 8 - 16 = 232) and
    // whose top is 8 below the header's bottom (56 + 8 = 64).
    EXPECT_EQ(CardScene::layOut(in).busyIndicator, QRectF(256 - 8 - 16, 56 + 8, 16, 16));

    // No appIcon is set, so the header falls back to the dashed application symbol.
    const CardElement &dashed = element(CardScene::layOut(in), u"header.icon");
    EXPECT_EQ(dashed.kind, CardElement::Kind::symbol);
    EXPECT_EQ(dashed.symbol, u"app.dashed"_qs);
    EXPECT_EQ(dashed.rect.size(), QSizeF(16, 16)) << "22 less a padding of 3";
    EXPECT_EQ(dashed.color, QColor::fromRgbF(1, 1, 1, 0.9f));

    // A 44-square icon is scaled into the full 22 box, and as a picture it carries no accessible
    // name.
    in.appIcon = picture(QSize(44, 44));
    const CardElement &icon = element(CardScene::layOut(in), u"header.icon");
    EXPECT_EQ(icon.kind, CardElement::Kind::picture);
    EXPECT_EQ(icon.rect.size(), QSizeF(22, 22));
    EXPECT_TRUE(icon.accessibleName.isEmpty()) << "decorative";
}

TEST(CardScene, TextWithAndWithoutASummary)
{
    // With no summary the body gets 11 lines at 0.9 white and ends elided.
    const CardScene plain = CardScene::layOut(input(CardItem{.textContent = longText}));
    const CardElement &body = element(plain, u"content.body");
    EXPECT_EQ(body.text.lines.size(), 11);
    EXPECT_TRUE(body.text.elided);
    EXPECT_TRUE(body.text.lines.back().text.endsWith(u'…'));
    EXPECT_EQ(body.color, QColor::fromRgbF(1, 1, 1, 0.9f));
    EXPECT_FALSE(plain.has(u"content.summary"));

    // A summary cuts the body to 3 dimmer lines (0.68 white) and adds a summary row with a 1-high
    // divider and the sparkles symbol, whose tooltip is the full summary.
    const CardScene summarised =
        CardScene::layOut(input(CardItem{.summary = u"Words, many times"_qs, .textContent = longText}));
    const CardElement &shortBody = element(summarised, u"content.body");
    EXPECT_EQ(shortBody.text.lines.size(), 3);
    EXPECT_TRUE(shortBody.text.lines.back().text.endsWith(u'…'));
    EXPECT_EQ(shortBody.color, QColor::fromRgbF(1, 1, 1, 0.68f));
    EXPECT_EQ(element(summarised, u"content.summary").toolTip, u"Words, many times"_qs);
    EXPECT_EQ(element(summarised, u"content.divider").rect.height(), 1);
    EXPECT_EQ(element(summarised, u"content.summary.symbol").symbol, u"sparkles"_qs);
}

TEST(CardScene, TheFileCaptionFallsBackToTheBodyInThreeLines)
{
    // A titled file shows the title as its caption next to a 44-wide file symbol.
    const CardScene titled = CardScene::layOut(input(CardItem{.kind = ContentKind::file, .title = u"a.pdf"_qs}));
    EXPECT_EQ(element(titled, u"content.caption").text.lines.front().text, u"a.pdf"_qs);
    EXPECT_EQ(element(titled, u"content.fileSymbol").rect.width(), 44);

    // Without a title the caption falls back to the body text, cut to three lines.
    const CardScene untitled = CardScene::layOut(input(CardItem{.kind = ContentKind::file, .textContent = longText}));
    const TextBlock &caption = element(untitled, u"content.caption").text;
    EXPECT_EQ(caption.lines.size(), 3);
    EXPECT_TRUE(caption.elided);
}

TEST(CardScene, AnImageWithoutAPictureShowsThePhotoSymbol)
{
    CardSceneInput in = input(CardItem{.kind = ContentKind::image, .summary = u"A cat"_qs});
    const CardScene missing = CardScene::layOut(in);
    const CardElement &placeholder = element(missing, u"content.placeholder");
    EXPECT_EQ(placeholder.symbol, u"photo"_qs);
    EXPECT_EQ(placeholder.color, QColor::fromRgbF(1, 1, 1, 0.4f));
    // 8 of margin and 40 of padding: the symbol is 48 inside the area.
    EXPECT_EQ(placeholder.rect.height(), 190 - 2 * 48);
    // The summary block sits 8 above the content's bottom edge, 56 + 190 - 8 = 238.
    const CardElement &block = element(missing, u"content.summary.block");
    EXPECT_EQ(block.rect.left(), 10);
    EXPECT_EQ(block.rect.bottom(), 56 + 190 - 8);

    // 800 × 200 is 4:1, so the picture fills the width 256 - 16 = 240 at a height of 60 and is
    // centred on the content's middle, 56 + 190 / 2 = 151.
    in.thumbnail = picture(QSize(800, 200)); // wide: letterboxed
    const CardElement &thumbnail = element(CardScene::layOut(in), u"content.thumbnail");
    EXPECT_EQ(thumbnail.rect.width(), 256 - 16);
    EXPECT_EQ(thumbnail.rect.height(), (256 - 16) / 4);
    EXPECT_EQ(thumbnail.rect.center().y(), 56 + 95);
}

TEST(CardScene, TheFooterKeepsTheCountAtTheTrailingEdge)
{
    const ClipboardItem item = CardItem{.textContent = u"hello"_qs, .characterCount = 5};
    // Index 0 carries the badge and index 9 does not, yet the count keeps the same right edge at
    // 246 in both.
    for (const qsizetype index : {qsizetype(0), qsizetype(9)}) {
        SCOPED_TRACE(index);
        const CardScene scene = CardScene::layOut(input(item, PanelCardLayout::standard, index));
        EXPECT_EQ(scene.has(u"footer.badge"), index == 0);
        EXPECT_DOUBLE_EQ(element(scene, u"footer.count").rect.right(), 256 - 10);
        EXPECT_EQ(element(scene, u"footer.count").text.lines.front().text, u"5 characters"_qs);
    }
    const CardScene first = CardScene::layOut(input(item));
    EXPECT_EQ(element(first, u"footer.badge").accessibleName, u"Quick Paste Ctrl+1"_qs);
    // With an interpretation the badge's spoken name gains "original" while its key stays Ctrl+1.
    CardSceneInput interpreted = input(item);
    interpreted.hasInterpretation = true;
    EXPECT_EQ(element(CardScene::layOut(interpreted), u"footer.badge").accessibleName,
              u"Quick Paste original Ctrl+1"_qs);
}

TEST(CardScene, TheLinkLayoutFollowsThePictureBytesAndThePinboard)
{
    const ClipboardItem item = CardItem{.kind = ContentKind::link,
                                        .title = u"localhost"_qs,
                                        .linkDescription = longText,
                                        .textContent = u"http://localhost/page"_qs};
    struct Case {
        bool bytes;
        bool decodes;
        bool pinboard;
        const char *layout;
        int descriptionLines;
    };
    // Picture bytes decide the layout: none gives no picture and 4 description lines; bytes
    // outside the pinboard stack a 76-high picture over 1 line; bytes in the pinboard lay the
    // picture over the full 190 content height with a gradient and 2 lines.
    for (const Case &test : {Case{false, false, false, "none", 4}, Case{false, false, true, "none", 4},
                             Case{true, true, false, "stacked", 1}, Case{true, false, false, "stacked", 1},
                             Case{true, true, true, "overlay", 2}, Case{true, false, true, "overlay", 2}}) {
        SCOPED_TRACE(std::string(test.layout) + (test.decodes ? " decoding" : "") + (test.pinboard ? " pinboard" : ""));
        CardSceneInput in = input(item);
        // Only hasLinkImageData picks the layout; whether the picture decoded only changes the
        // picture element from a fill to a picture.
        in.hasLinkImageData = test.bytes;
        in.isInPinboard = test.pinboard;
        if (test.decodes)
            in.linkPicture = picture(QSize(600, 300));
        const CardScene scene = CardScene::layOut(in);
        const QString layout = QString::fromLatin1(test.layout);
        EXPECT_EQ(scene.has(u"content.linkPicture"), layout != u"none");
        EXPECT_EQ(scene.has(u"content.gradient"), layout == u"overlay");
        if (layout != u"none") {
            const CardElement &linkPicture = element(scene, u"content.linkPicture");
            EXPECT_EQ(linkPicture.kind, test.decodes ? CardElement::Kind::picture : CardElement::Kind::fill);
            EXPECT_EQ(linkPicture.rect.height(), layout == u"stacked" ? 76 : 190);
        }
        EXPECT_EQ(scene.has(u"content.chip.border"), layout != u"none") << "a capsule chip over a picture";
        const TextBlock &description = element(scene, u"content.description").text;
        EXPECT_EQ(description.lines.size(), test.descriptionLines);
        EXPECT_TRUE(description.elided);
        // The title falls back to the host with a picture, and is absent
        // without one when the page had no title.
        EXPECT_EQ(scene.has(u"content.title"), layout != u"none");
    }
}

TEST(CardScene, LinkTextsFallBackToTheHostThenLink)
{
    // A link with no title and no site name: the site name row and the title (once bytes exist)
    // both read "Link".
    CardItem link{.kind = ContentKind::link, .textContent = u"http://localhost/"_qs};
    CardSceneInput in = input(link);
    EXPECT_EQ(element(CardScene::layOut(in), u"content.siteName").text.lines.front().text, u"Link"_qs);
    in.hasLinkImageData = true;
    EXPECT_EQ(element(CardScene::layOut(in), u"content.title").text.lines.front().text, u"Link"_qs);

    // A title and a site name: the site name row shows "Site", the favicon falls back to the globe
    // symbol, and with a picture the title shows the item title.
    link.title = u"localhost"_qs;
    link.linkSiteName = u"Site"_qs;
    in = input(link);
    EXPECT_EQ(element(CardScene::layOut(in), u"content.siteName").text.lines.front().text, u"Site"_qs);
    EXPECT_EQ(element(CardScene::layOut(in), u"content.favicon").symbol, u"globe"_qs);
    in.hasLinkImageData = true;
    EXPECT_EQ(element(CardScene::layOut(in), u"content.title").text.lines.front().text, u"localhost"_qs);

    // A page title outranks the item title.
    link.linkTitle = u"Page"_qs;
    link.summary = u"About the page"_qs;
    in = input(link);
    const CardScene plain = CardScene::layOut(in);
    EXPECT_EQ(element(plain, u"content.title").text.lines.front().text, u"Page"_qs);
    EXPECT_TRUE(plain.has(u"content.summary")) << "the summary row only without a picture";
    // toolTipAt at the centre of the URL element returns the full link text.
    EXPECT_EQ(plain.toolTipAt(element(plain, u"content.url").rect.center()), u"http://localhost/"_qs);
    in.hasLinkImageData = true;
    EXPECT_FALSE(CardScene::layOut(in).has(u"content.summary"));
    // A 32-square favicon is drawn at 16 × 16.
    in.favicon = picture(QSize(32, 32));
    EXPECT_EQ(element(CardScene::layOut(in), u"content.favicon").rect.size(), QSizeF(16, 16));
}

} // namespace
} // namespace quorin
