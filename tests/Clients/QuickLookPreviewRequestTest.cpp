/*
 * Checks how QuickLookPreviewRequest picks the representations to preview. Every representation
 * that is not a file URL is kept, while file-URL representations are kept up to and including the
 * first one that fileURL can turn into a file URL.
 */
#include "Clients/QuickLookPreviewRequest.h"

#include "Domain/PasteboardTypeID.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

RawRepresentation of(QLatin1StringView type, const char *bytes)
{
    // Builds a representation of the given type from a null-terminated byte string.
    return RawRepresentation{.uti = QString(type), .data = QByteArray(bytes)};
}

TEST(QuickLookPreviewRequest, KeepsTheFileURLsUpToTheFirstThatNamesAFileAndEverythingElse)
{
    const RawRepresentation html = of(PasteboardTypeID::html, "<b>x</b>");
    const RawRepresentation notAFile = of(PasteboardTypeID::fileURL, "https://localhost/a");
    const RawRepresentation badUtf8 = of(PasteboardTypeID::fileURL, "file:///tmp/\xff");
    const RawRepresentation first = of(PasteboardTypeID::fileURL, " file:///tmp/first.txt\n");
    const RawRepresentation second = of(PasteboardTypeID::fileURL, "file:///tmp/second.txt");
    const RawRepresentation png = of(PasteboardTypeID::png, "png");

    const QList<RawRepresentation> kept =
        QuickLookPreviewRequest::previewed({html, notAFile, badUtf8, first, second, png, second});
    // notAFile and badUtf8 stay because they come before first. second is dropped at both of its
    // positions, while png after first stays.
    EXPECT_EQ(kept, (QList<RawRepresentation>{html, notAFile, badUtf8, first, png}));
    // Surrounding whitespace and the trailing newline are trimmed before parsing.
    EXPECT_EQ(QuickLookPreviewRequest::fileURL(first), QUrl(QStringLiteral("file:///tmp/first.txt")));
    for (const RawRepresentation &none : {html, notAFile, badUtf8, of(PasteboardTypeID::fileURL, "  ")})
        EXPECT_FALSE(QuickLookPreviewRequest::fileURL(none).has_value()) << none.data.toStdString();

    // A list of many files keeps one.
    QList<RawRepresentation> many(100'000, second);
    // A list of only file URLs, 100,000 of them, reduces to its first entry.
    EXPECT_EQ(QuickLookPreviewRequest::previewed(std::move(many)), QList<RawRepresentation>{second});
}

} // namespace
} // namespace quorin
