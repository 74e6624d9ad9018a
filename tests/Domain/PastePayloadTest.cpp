/*
 * Checks the rules that pick which pasteboard representations survive a paste, and when the system
 * clipboard gets rewritten. Small helpers build representations, payloads and classified content,
 * so each expectation lists the input and the exact surviving list in order. pastePayload filters
 * by content kind and a plain-text choice, and shouldUsePlainTextPaste makes that choice per kind.
 * systemClipboardPayload gives no payload when nothing about the content would change.
 */
#include "Domain/PastePayload.h"
#include "Domain/ClassifiedContent.h"
#include "Domain/PasteboardTypeID.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

RawRepresentation rep(QLatin1StringView uti, const char *bytes)
{
    return {QString(uti), QByteArray(bytes)};
}

const RawRepresentation png = rep(PasteboardTypeID::png, "\x89PNG");
const RawRepresentation tiff = rep(PasteboardTypeID::tiff, "II*");
const RawRepresentation thumbnail = rep(PasteboardTypeID::thumbnail, "\xff\xd8");
// caption, plain and fileName share the plain-text type and differ only in their bytes, so an
// expectation shows which plain text was kept.
const RawRepresentation caption = rep(PasteboardTypeID::plainText, "caption");
const RawRepresentation plain = rep(PasteboardTypeID::plainText, "hello");
const RawRepresentation rtf = rep(PasteboardTypeID::rtf, "{\\rtf1 hello}");
const RawRepresentation html = rep(PasteboardTypeID::html, "<b>hello</b>");
const RawRepresentation fileURL = rep(PasteboardTypeID::fileURL, "file:///tmp/a.txt");
const RawRepresentation fileName = rep(PasteboardTypeID::plainText, "a.txt");

PasteboardPayload payload(QList<RawRepresentation> representations)
{
    return PasteboardPayload{std::move(representations)};
}

ClassifiedContent content(ContentKind kind, QList<RawRepresentation> representations)
{
    // Only the kind and the representations matter to the functions under test; every other field
    // stays empty or zero.
    return ClassifiedContent{
        kind, std::nullopt, std::nullopt, std::nullopt, 0, 0, QString(), std::move(representations)};
}

TEST(PastePayload, KeepsWhatTheKindAndThePlainTextChoiceAllow)
{
    const QList<RawRepresentation> image{png, tiff, thumbnail, caption};
    // Without the plain-text choice, an image keeps its image types and loses both the thumbnail
    // and the caption. With it, only the caption survives. With no plain text at all, the result
    // is an empty payload rather than a failure.
    EXPECT_EQ(pastePayload(image, false, ContentKind::image), payload({png, tiff}));
    EXPECT_EQ(pastePayload(image, true, ContentKind::image), payload({caption}));
    EXPECT_EQ(pastePayload({png, tiff, thumbnail}, true, ContentKind::image), payload({}));

    EXPECT_EQ(pastePayload({plain, rtf, html}, true, ContentKind::richText), payload({plain}));
    // Order follows the input: plain came second and fileURL fourth, and both survive while rtf
    // and html are dropped.
    EXPECT_EQ(pastePayload({rtf, plain, html, fileURL}, true, ContentKind::richText), payload({plain, fileURL}));
    EXPECT_EQ(pastePayload({fileURL, fileName, thumbnail}, false, ContentKind::file), payload({fileURL, fileName}));
    // With no kind, html and plain pass through, while the thumbnail is still removed, as in every
    // case here.
    EXPECT_EQ(pastePayload({html, thumbnail, plain}, false, std::nullopt), payload({html, plain}));
}

TEST(PastePayload, PlainTextRuleByKind)
{
    // The second flag gives plain text even for an image, which the third flag alone never does.
    EXPECT_TRUE(shouldUsePlainTextPaste(ContentKind::image, true, false));
    EXPECT_FALSE(shouldUsePlainTextPaste(ContentKind::text, false, false));
    for (const ContentKind kind : allContentKinds) {
        // With only the third flag set, every kind except image and file turns to plain text.
        const bool reduced = kind != ContentKind::image && kind != ContentKind::file;
        EXPECT_EQ(shouldUsePlainTextPaste(kind, false, true), reduced) << int(kind);
    }
}

TEST(PastePayload, SystemClipboardIsRewrittenOnlyWhenSomethingChanges)
{
    const RawRepresentation trackedLink = rep(PasteboardTypeID::plainText, "https://example.com/?id=1&utm_source=x");
    const RawRepresentation cleanLink = rep(PasteboardTypeID::plainText, "https://example.com/?id=1");
    const RawRepresentation linkHtml =
        rep(PasteboardTypeID::html, "<a href=\"https://example.com/?id=1&utm_source=x\">");
    const RawRepresentation colour = rep(PasteboardTypeID::plainText, "#FF8800");

    struct Case {
        ClassifiedContent content;
        bool removingFormatting;
        bool cleaning;
        std::optional<PasteboardPayload> expected;
    };
    // A nullopt expectation means the clipboard is left alone. The text case has nothing to strip,
    // the cleaning flag finds no tracking parameter in rich text, and rich text without a
    // plain-text representation would end up empty.
    const Case cases[] = {
        {content(ContentKind::text, {plain}), true, true, std::nullopt},
        {content(ContentKind::richText, {plain, rtf, html}), true, false, payload({plain})},
        {content(ContentKind::richText, {plain, rtf, html}), false, true, std::nullopt},
        {content(ContentKind::richText, {rtf, html}), true, false, std::nullopt}, // nothing would be left
        {content(ContentKind::link, {trackedLink, linkHtml}), false, true, payload({cleanLink})},
        {content(ContentKind::link, {trackedLink, linkHtml}), false, false, std::nullopt},
        {content(ContentKind::link, {trackedLink, linkHtml}), true, false, payload({trackedLink})},
        {content(ContentKind::link, {cleanLink, linkHtml}), false, true, std::nullopt},
        {content(ContentKind::link, {cleanLink, linkHtml}), true, true, payload({cleanLink})},
        {content(ContentKind::color, {colour, rtf}), true, false, payload({colour})},
    };
    // For a link, cleaning drops the utm_source parameter and keeps only the rewritten plain text,
    // losing the html. A link without tracking parameters changes only when formatting is also
    // removed, which drops its html.
    for (const Case &c : cases) {
        EXPECT_EQ(systemClipboardPayload(c.content, c.removingFormatting, c.cleaning), c.expected)
            << int(c.content.kind) << " removing " << c.removingFormatting << " cleaning " << c.cleaning;
    }
    // Images and files are never rewritten, whatever the two flags say.
    for (const bool removing : {false, true}) {
        for (const bool cleaning : {false, true}) {
            EXPECT_EQ(systemClipboardPayload(content(ContentKind::image, {png, tiff, caption}), removing, cleaning),
                      std::nullopt);
            EXPECT_EQ(systemClipboardPayload(content(ContentKind::file, {fileURL, fileName}), removing, cleaning),
                      std::nullopt);
        }
    }
}

} // namespace
} // namespace quorin
