/*
 * Checks how QuickLookContent::load classifies a file and what it keeps. The cases cover text cut
 * at maxDocumentBytes, pages decoded by their declared charset, and documents with a paragraph too
 * long to lay out, which fall back to plain text. They also cover pictures the decoder refuses,
 * which show as files, and a picture found by its content despite its name. A separate test runs
 * DataUri::parse against URIs it should accept and reject. The fixture writes every case into one
 * temporary folder, and most loads pass a 100 by 100 size.
 */
#include "ClientsLive/QuickLook/QuickLookContent.h"
#include "ClientsLive/QuickLook/DataUri.h"

#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorin {
namespace {

class QuickLookContentTest : public ::testing::Test {
protected:
    // Writes the bytes under the given name in the fixture's folder and returns the path; a failed
    // open or a short write records a failure but still returns the path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // Removed along with the fixture, so no written file outlives its test.
    QTemporaryDir m_folder;
};

TEST_F(QuickLookContentTest, ReadsDocumentsOnlyUpToTheLimit)
{
    // The file is 1000 bytes over the limit, and the text must have exactly limit characters; the
    // counts match because every byte is the single-byte letter x.
    const qint64 limit = QuickLookContent::maxDocumentBytes;
    const QuickLookContent content =
        QuickLookContent::load(write(QStringLiteral("big.txt"), QByteArray(limit + 1000, 'x')), QSize(100, 100));
    ASSERT_EQ(content.kind, QuickLookContent::Kind::text);
    EXPECT_EQ(content.text.size(), limit);
}

TEST_F(QuickLookContentTest, DecodesPagesByTheirCharset)
{
    // The meta tag declares windows-1252, so the two high bytes in the body must decode by that
    // charset to the expected characters, not as UTF-8.
    const QuickLookContent content =
        QuickLookContent::load(write(QStringLiteral("page.html"),
                                     "<html><head><meta charset=\"windows-1252\"></head><body>caf\xe9 \x80</body>"),
                               QSize(100, 100));
    ASSERT_EQ(content.kind, QuickLookContent::Kind::html);
    EXPECT_TRUE(content.text.contains(QStringLiteral("café €")));

    // Without one, UTF-8.
    EXPECT_TRUE(QuickLookContent::load(write(QStringLiteral("plain.html"), "<p>caf\xc3\xa9</p>"), QSize(100, 100))
                    .text.contains(QStringLiteral("café")));
}

// A page or RTF text whose paragraphs can each be laid out at once shows
// formatted; one with a paragraph too long for that shows as its plain text,
// which the text page lays out only where it shows.
TEST_F(QuickLookContentTest, DocumentsWithAParagraphTooLongToLayOutShowAsText)
{
    const QByteArray word = QByteArray("x").repeated(400'000);
    // 3,000 repeats of an 11-character phrase make 33,000 characters, and trimming the final space
    // leaves 32,999 in one paragraph.
    const QByteArray words = QByteArray("many words ").repeated(3'000).trimmed();
    const struct {
        const char *what;
        QString name;
        QByteArray bytes;
        QuickLookContent::Kind kind;
        QString text; // for text: all of it
    } cases[] = {
        {"a page holding a 400,000-letter word", QStringLiteral("word.html"),
         "<html><body><p>A <b>word</b>:</p><p>" + word + "</p></body></html>", QuickLookContent::Kind::text,
         QStringLiteral("A word:\n") + QString::fromLatin1(word)},
        {"a page with one paragraph of 33,000 characters", QStringLiteral("long.html"),
         "<p>" + words + "<br>next line</p>", QuickLookContent::Kind::text,
         QString::fromLatin1(words) + QStringLiteral("\nnext line")},
        {"RTF holding a 400,000-letter word", QStringLiteral("word.rtf"), "{\\rtf1\\ansi {\\b bold}\\par " + word + "}",
         QuickLookContent::Kind::text, QStringLiteral("bold\n") + QString::fromLatin1(word)},
        {"an ordinary page", QStringLiteral("page.html"), "<p>" + words.left(15'000) + "</p><p>more</p>",
         QuickLookContent::Kind::html, QString()},
        {"ordinary RTF", QStringLiteral("note.rtf"), "{\\rtf1\\ansi " + words.left(15'000) + "\\par more}",
         QuickLookContent::Kind::rtf, QString()},
    };
    // The two ordinary documents use 15,000 characters, short enough to stay formatted, so only
    // their kind is checked and their text is not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickLookContent content = QuickLookContent::load(write(c.name, c.bytes), QSize(100, 100));
        ASSERT_EQ(content.kind, c.kind);
        if (c.kind == QuickLookContent::Kind::text) {
            // Whole strings are compared with ==, so a mismatch prints only the first 200
            // characters instead of dumping hundreds of thousands.
            EXPECT_TRUE(content.text == c.text) << content.text.left(200).toStdString();
            // longWord must be set for exactly the cases whose expected text holds the
            // 400,000-letter word, and clear for the 32,999-character paragraph of short words.
            EXPECT_EQ(content.longWord, c.text.contains(QString::fromLatin1(word)));
        }
    }
}

TEST_F(QuickLookContentTest, PicturesTheDecoderRefusesShowAsFiles)
{
    const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
    // A tiny SVG, the same SVG gzipped, and eight bytes under a .png name.
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("drawing.svg"), svg},
                                      std::pair{QStringLiteral("drawing.svgz"), testing::gzipped(svg)},
                                      std::pair{QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}}) {
        const QuickLookContent content = QuickLookContent::load(write(name, bytes), QSize(100, 100));
        EXPECT_EQ(content.kind, QuickLookContent::Kind::file) << name.toStdString();
        // A file result still reports size, and it must equal the byte count written.
        EXPECT_EQ(content.size, bytes.size());
    }
    // A picture named as something else is still a picture.
    const QuickLookContent picture = QuickLookContent::load(
        write(QStringLiteral("photo.dat"), testing::encoded(testing::halves(QSize(400, 100)), "png")), QSize(200, 200));
    // The 400 by 100 picture is fitted into 200 by 200 with its 4 to 1 ratio kept, which gives 200
    // by 50.
    ASSERT_EQ(picture.kind, QuickLookContent::Kind::image);
    EXPECT_EQ(picture.image.size(), QSize(200, 50));
}

TEST(DataUri, Parse)
{
    struct Case {
        QString text;
        std::optional<std::pair<QString, QByteArray>> parsed;
    };
    // Base64 may contain a space. The scheme and media type match in any case, and the media type
    // comes back lowercased. Percent escapes are decoded, and a missing media type gives an empty
    // string. Bad base64, a bad escape, a missing comma and another scheme must all fail.
    const Case cases[] = {
        {QStringLiteral("data:image/png;base64,aGVs bG8="),
         std::pair{QStringLiteral("image/png"), QByteArray("hello")}},
        {QStringLiteral("DATA:Text/CSS;charset=utf-8,p%20%7B%7D"),
         std::pair{QStringLiteral("text/css"), QByteArray("p {}")}},
        {QStringLiteral("data:,plain"), std::pair{QString(), QByteArray("plain")}},
        {QStringLiteral("data:image/png;base64,@@@"), std::nullopt},
        {QStringLiteral("data:text/plain,bad%zz"), std::nullopt},
        {QStringLiteral("data:no-comma"), std::nullopt},
        {QStringLiteral("http://example.invalid/a.png"), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<DataUri> uri = DataUri::parse(c.text);
        // Stops at the first case that parses when it should fail, or fails when it should parse,
        // before the optional is dereferenced.
        ASSERT_EQ(uri.has_value(), c.parsed.has_value()) << c.text.toStdString();
        if (uri) {
            EXPECT_EQ(uri->mediaType, c.parsed->first);
            EXPECT_EQ(uri->data, c.parsed->second);
        }
    }
}

} // namespace
} // namespace quorin
