/*
 * Tests what RemoteCopyOverlayCard::make derives from an overlay request and optional freshly
 * resolved link metadata, and how remoteCopySourceLabel names the sending app from desktop
 * entries. Each table-driven test builds requests with the local helpers, calls make, and compares
 * the resulting card fields, and SCOPED_TRACE names the failing row. Resolved metadata is passed
 * only where link precedence is under test. The label test writes real .desktop files into a
 * temporary folder, so DesktopEntries reads them from disk, and then checks the locale choice and
 * the fallbacks.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayCard.h"

#include "ClientsLive/RemoteCopyOverlay/RemoteCopySourceLabel.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorin {
namespace {

// Builds a request with only the fields these card tests read. Every optional defaults to empty,
// and a row that passes {} leaves that field unset (std::nullopt) rather than setting it to an
// empty string.
RemoteCopyOverlayRequest request(ContentKind kind, std::optional<QString> title = std::nullopt,
                                 std::optional<QString> preview = std::nullopt,
                                 std::optional<QString> text = std::nullopt,
                                 std::optional<LinkMetadata> metadata = std::nullopt)
{
    RemoteCopyOverlayRequest result;
    result.kind = kind;
    result.title = std::move(title);
    result.preview = std::move(preview);
    result.textContent = std::move(text);
    result.linkMetadata = std::move(metadata);
    return result;
}

// Link metadata with only a title and a description. The other two fields stay empty, so these
// rows test text precedence alone.
LinkMetadata titled(std::optional<QString> title, std::optional<QString> description = std::nullopt)
{
    return LinkMetadata{std::move(title), std::move(description), std::nullopt, std::nullopt};
}

TEST(RemoteCopyOverlayCard, TitlesDetailsAndTooltips)
{
    // Each row pairs a request with the expected title, optional detail line, symbol name and tool
    // tip. The blank-title row shows that a whitespace-only title falls back to the kind's default
    // while the preview is trimmed into the detail. The richText row shows that a padded title is
    // trimmed and that no preview means no detail.
    const struct {
        const char *what;
        RemoteCopyOverlayRequest request;
        QString title;
        std::optional<QString> detail;
        QString symbol;
        QString toolTip;
    } cases[] = {
        {"blank title", request(ContentKind::text, " \n\t ", "  the preview \n"), "Text copied", "the preview",
         "doc.text.fill", "Drag to another app or throw sideways to dismiss"},
        {"trimmed title", request(ContentKind::richText, "  Notes "), "Notes", std::nullopt, "text.alignleft",
         "Drag to another app or throw sideways to dismiss"},
        {"image", request(ContentKind::image), "Image copied", std::nullopt, "photo.fill", "Preview"},
        {"link", request(ContentKind::link), "Link copied", std::nullopt, "link", "Open Link"},
        {"file", request(ContentKind::file), "File copied", std::nullopt, "doc.fill",
         "Drag to another app or throw sideways to dismiss"},
        {"colour", request(ContentKind::color), "Color copied", std::nullopt, "paintpalette.fill",
         "Drag to another app or throw sideways to dismiss"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto card = RemoteCopyOverlayCard::make(c.request, std::nullopt);
        EXPECT_EQ(card.cardTitle, c.title);
        EXPECT_EQ(card.cardDetail, c.detail);
        EXPECT_EQ(card.symbol, c.symbol);
        EXPECT_EQ(card.toolTip, c.toolTip);
    }
    // The heading is a static C string shared by every card, so it is compared by content with
    // STREQ.
    EXPECT_STREQ(RemoteCopyOverlayCard::heading, "Copies from Other Devices");
    // Pins the image tint as an exact float RGB triple, so changing the palette must change this
    // expectation too.
    EXPECT_EQ(RemoteCopyOverlayCard::make(request(ContentKind::image), std::nullopt).kindTint,
              QColor::fromRgbF(0.06f, 0.58f, 0.38f));
}

TEST(RemoteCopyOverlayCard, SwatchesComeFromTheTextElseThePreview)
{
    // The rows pass (title, preview, text) in the order request takes them, so the third argument
    // is the text content, which is tried first. For example, text #FF8800 wins over preview
    // #000000. Where the text fails, as with "not a colour", the preview's rgb() form is used. A
    // bare "f80" without a hash still parses, and the eight-digit form puts alpha last.
    const struct {
        const char *what;
        RemoteCopyOverlayRequest request;
        std::optional<QColor> swatch;
    } cases[] = {
        {"six digits", request(ContentKind::color, {}, "#000000", "#FF8800"), QColor(255, 136, 0)},
        {"text fails, preview parses", request(ContentKind::color, {}, "rgb(1, 2, 3)", "not a colour"),
         QColor(1, 2, 3)},
        {"no text, preview parses", request(ContentKind::color, {}, "#abc"), QColor(0xaa, 0xbb, 0xcc)},
        {"bare three digits", request(ContentKind::color, {}, std::nullopt, "f80"), QColor(0xff, 0x88, 0x00)},
        {"alpha 128", request(ContentKind::color, {}, std::nullopt, "#FF000080"), QColor(255, 0, 0, 128)},
        {"neither parses", request(ContentKind::color, {}, "warm red", "tomato"), std::nullopt},
        {"not a colour item", request(ContentKind::text, {}, "#FF8800", "#FF8800"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto card = RemoteCopyOverlayCard::make(c.request, std::nullopt);
        EXPECT_EQ(card.swatchColor, c.swatch);
    }
    // Also checks the alpha as a fraction: the trailing 80 in #FF000080 is 128, so alphaF must
    // equal 128/255.
    EXPECT_EQ(RemoteCopyOverlayCard::make(request(ContentKind::color, {}, {}, "#FF000080"), std::nullopt)
                  .swatchColor->alphaF(),
              128.0f / 255.0f);
}

TEST(RemoteCopyOverlayCard, LinkTitlesAndDescriptionsByPrecedence)
{
    const QString address = QStringLiteral("https://example.com/a");
    // The rows show the order used for the link title: metadata resolved for the card first, then
    // the metadata stored in the request, then the item's title, then the kind's default. A
    // resolved title is kept untrimmed while its description is trimmed. Resolved metadata with
    // neither field falls through to the stored title and description.
    const struct {
        const char *what;
        RemoteCopyOverlayRequest request;
        std::optional<LinkMetadata> resolved;
        QString linkTitle;
        std::optional<QString> description;
    } cases[] = {
        {"resolved first, untrimmed", request(ContentKind::link, "Page", {}, address, titled("Stored", "stored")),
         titled("  Found  ", " found \n"), "  Found  ", "found"},
        {"request metadata", request(ContentKind::link, "Page", {}, address, titled("Stored", "stored")), std::nullopt,
         "Stored", "stored"},
        {"the item's title", request(ContentKind::link, "Page", {}, address), std::nullopt, "Page", std::nullopt},
        {"nothing", request(ContentKind::link, {}, {}, address), std::nullopt, "Link copied", std::nullopt},
        // A blank found title is chosen, and then falls back to the card's
        // title, not to the stored one.
        {"blank resolved title", request(ContentKind::link, "Page", {}, address, titled("Stored", "stored")),
         titled("   ", "  "), "Page", std::nullopt},
        {"resolved without a title", request(ContentKind::link, "Page", {}, address, titled("Stored", "stored")),
         titled(std::nullopt, std::nullopt), "Stored", "stored"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto card = RemoteCopyOverlayCard::make(c.request, c.resolved);
        EXPECT_EQ(card.cardLinkTitle, c.linkTitle);
        EXPECT_EQ(card.cardLinkDescription, c.description);
    }

    // The address is the trimmed text content: leading spaces and the trailing newline are dropped
    // from both the shown text and the URL.
    const auto card = RemoteCopyOverlayCard::make(request(ContentKind::link, {}, {}, "  " + address + "\n"), {});
    EXPECT_EQ(card.cardURLText, address);
    EXPECT_EQ(card.cardURL, QUrl(address));
    // cardURL stays empty for blank text, for no text, and for text that does not parse as a URL
    // because of the space inside the host.
    for (const auto &none : {request(ContentKind::link, {}, {}, " \n "), request(ContentKind::link),
                             request(ContentKind::link, {}, {}, "http://exa mple.com")})
        EXPECT_FALSE(RemoteCopyOverlayCard::make(none, std::nullopt).cardURL);
}

TEST(RemoteCopySourceLabel, NamesFromDesktopEntries)
{
    // Both entries are written before DesktopEntries is built on this folder, and the folder is
    // removed when the test ends.
    QTemporaryDir applications;
    // ASSERT_TRUE inside this void lambda returns only from the lambda, so a failed open skips
    // that one write and the test goes on.
    const auto write = [&](const char *file, const char *content) {
        QFile entry(QDir(applications.path()).filePath(QLatin1String(file)));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(content);
    };
    write("org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
                                        "Exec=editor\n");
    // An entry whose Name is empty shows that a blank name is used as it is, giving "From " rather
    // than the id.
    write("org.example.Blank.desktop", "[Desktop Entry]\nType=Application\nName=\nExec=blank\n");
    const DesktopEntries entries({applications.path()});
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    // No id and an empty id both give the generic label.
    EXPECT_EQ(remoteCopySourceLabel(std::nullopt, entries, english), QStringLiteral("From another device"));
    EXPECT_EQ(remoteCopySourceLabel(QString(), entries, english), QStringLiteral("From another device"));
    EXPECT_EQ(remoteCopySourceLabel(QStringLiteral("org.example.Editor"), entries, english),
              QStringLiteral("From Editor"));
    // A German locale picks the Name[de] value over the plain Name.
    EXPECT_EQ(remoteCopySourceLabel(QStringLiteral("org.example.Editor"), entries, QLocale(QLocale::German)),
              QStringLiteral("From Bearbeiter"));
    EXPECT_EQ(remoteCopySourceLabel(QStringLiteral("org.example.Blank"), entries, english), QStringLiteral("From "));
    // An id with no matching entry is shown as the id itself.
    EXPECT_EQ(remoteCopySourceLabel(QStringLiteral("org.example.Unknown"), entries, english),
              QStringLiteral("From org.example.Unknown"));
}

} // namespace
} // namespace quorin
