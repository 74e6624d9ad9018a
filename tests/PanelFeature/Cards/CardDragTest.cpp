/*
 * Checks how a clipboard card becomes drag data. CardDragPayload::make picks, from an item and its
 * stored rows, the rows to offer, a file URL, a web URL and a suggested name.
 * makeCardDragItemProvider turns the same input into mime data. When an image has PNG or TIFF
 * bytes, the provider asks a callback for a temporary file; the fixture's callback records each
 * request and can be told to throw. Each test runs with HOME pointed at a fresh temporary folder,
 * so ~ paths in an item's text resolve to files the fixture creates.
 */
#include "ClientsLive/X11/PasteboardClientLive.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Cards/CardDragItemProvider.h"
#include "PanelFeature/Cards/CardDragPayload.h"

#include "CardItems.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

namespace Type = PasteboardTypeID;
using testing::CardItem;
using testing::representation;

// A home folder of the test's own with a document, a private key, a link to
// the key whose name has no dot, and a folder.
class CardDrag : public ::testing::Test {
protected:
    // Documents/key is a symbolic link to .ssh/id_ed25519, so a path outside any hidden folder
    // resolves into one.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QDir root(home.path());
        ASSERT_TRUE(root.mkpath(u"Documents/folder"_qs) && root.mkpath(u".ssh"_qs));
        write(u"Documents/report.pdf"_qs, "%PDF");
        write(u".ssh/id_ed25519"_qs, "PRIVATE KEY");
        ASSERT_TRUE(QFile::link(root.filePath(u".ssh/id_ed25519"_qs), root.filePath(u"Documents/key"_qs)));
    }

    // A failing ASSERT here returns only from this helper, not from the test; the file is closed
    // when it goes out of scope.
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(QDir(home.path()).filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString inHome(const QString &path) const { return QDir(home.path()).filePath(path); }

    // Records the temporary files asked for; throws when told to.
    std::unique_ptr<CardDragMimeData> provide(const ClipboardItem &item, const QList<ItemRepresentation> &rows)
    {
        // No file is written: the callback returns a made-up URL named after the suggested name,
        // or Image when there is none, and the provider offers that URL.
        return makeCardDragItemProvider(
            item, rows,
            [this](const DragFileRequest &request) {
                requests.append(request);
                if (failTemporaryFile)
                    throw DragFileError(DragFileError::Kind::couldNotWriteFile);
                return QUrl::fromLocalFile(u"/tmp/QuorinDrag/x/"_qs + request.suggestedName.value_or(u"Image"_qs));
            },
            dragFormats);
    }

    // Members are built in declaration order, so home exists before homeVariable is built from its
    // path.
    QTemporaryDir home;
    testing::ScopedEnvironment homeVariable{"HOME", home.path()};
    QList<DragFileRequest> requests;
    bool failTemporaryFile = false;
};

// Explicit lengths keep every byte of each literal, including the zero byte inside tiff.
const QByteArray tiff("II*\0tiff", 8);
const QByteArray png("\x89PNG\r\n\x1a\n", 8);
const QByteArray jpeg("\xFF\xD8\xFF", 3);

TEST_F(CardDrag, AnImageGoesOutAsATemporaryFileOfItsFirstPngOrTiff)
{
    const ClipboardItem item = CardItem{.kind = ContentKind::image, .title = u"Screenshot"_qs};
    const QList<ItemRepresentation> rows{representation(item, QString(Type::tiff), tiff),
                                         representation(item, QString(Type::png), png),
                                         representation(item, QString(Type::thumbnail), "thumb")};
    const CardDragPayload payload = CardDragPayload::make(item, rows);
    EXPECT_EQ(payload.representations.size(), 2) << "the thumbnail is never offered";
    EXPECT_EQ(payload.suggestedName, u"Screenshot"_qs);

    const auto data = provide(item, rows);
    // The TIFF row is listed first, and it is the one written out, even though a PNG row follows.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], (DragFileRequest{tiff, QString(Type::tiff), u"Screenshot"_qs}));
    // Formats come in a fixed order: the URI list, then the item identifier, then each image type
    // in row order.
    EXPECT_EQ(data->formats(),
              (QStringList{u"text/uri-list"_qs, QString(Type::clipboardItemID), u"image/tiff"_qs, u"image/png"_qs}));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(u"/tmp/QuorinDrag/x/Screenshot"_qs)});
    EXPECT_EQ(data->data(u"image/tiff"_qs), tiff);
    EXPECT_EQ(data->data(u"image/png"_qs), png);
    // The identifier in upper case, as UTF-8.
    EXPECT_EQ(data->data(QString(Type::clipboardItemID)), item.id().description().toUtf8());
    // Decoding and upper-casing the bytes gives them back unchanged, which shows they contain no
    // lower-case letters.
    EXPECT_EQ(QString::fromUtf8(data->data(QString(Type::clipboardItemID))),
              QString::fromUtf8(data->data(QString(Type::clipboardItemID))).toUpper());
}

TEST_F(CardDrag, AFailingTemporaryFileFallsBackToTheWebLink)
{
    failTemporaryFile = true;
    // The item's text is a web link on localhost, and it becomes the offered URL once the
    // temporary file throws.
    const ClipboardItem item = CardItem{.kind = ContentKind::image, .textContent = u"https://localhost/pic"_qs};
    const auto data = provide(item, {representation(item, QString(Type::png), png)});
    // The failed request is not retried.
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl(u"https://localhost/pic"_qs)});
    EXPECT_TRUE(data->hasFormat(QString(Type::clipboardItemID)));
    EXPECT_EQ(data->data(u"image/png"_qs), png);
}

TEST_F(CardDrag, OnlyAJpegMakesNoTemporaryFile)
{
    const ClipboardItem item = CardItem{.kind = ContentKind::image};
    // JPEG alone is not a type that is written to a file, so no request is made and no URL list is
    // offered.
    const auto data = provide(item, {representation(item, QString(Type::jpeg), jpeg)});
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(data->hasUrls());
    EXPECT_EQ(data->formats(), (QStringList{QString(Type::clipboardItemID), u"image/jpeg"_qs}));
}

TEST_F(CardDrag, ATextPathIsOfferedOnlyAsAnExistingVisibleRegularFile)
{
    struct Case {
        QString text;
        std::optional<QString> file; // in the home folder
    };
    // Surrounding spaces and a leading ~ are handled. A missing file, a folder, a file in a hidden
    // folder, a link into one, a newline inside the path, or two paths on two lines each give no
    // file.
    const std::vector<Case> cases{
        {u" ~/Documents/report.pdf "_qs, u"Documents/report.pdf"_qs},
        {inHome(u"Documents/report.pdf"_qs), u"Documents/report.pdf"_qs},
        {u"~/Documents/missing.pdf"_qs, std::nullopt},
        {u"~/Documents/folder"_qs, std::nullopt},
        {u"~/.ssh/id_ed25519"_qs, std::nullopt},
        {u"~/Documents/key"_qs, std::nullopt}, // resolves into ".ssh"
        {u"~/Documents/\nreport.pdf"_qs, std::nullopt},
        {u"~/Documents/report.pdf\n~/Documents/report.pdf"_qs, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        const ClipboardItem item = CardItem{.textContent = test.text};
        const QList<ItemRepresentation> rows{representation(item, QString(Type::plainText), test.text.toUtf8())};
        const CardDragPayload payload = CardDragPayload::make(item, rows);
        if (!test.file) {
            EXPECT_FALSE(payload.fileURL);
            // Without a file, the stored plain-text row is the only row, and the drag carries the
            // text alone.
            EXPECT_EQ(payload.representations.size(), 1) << "no file-URL row";
            const auto data = provide(item, rows);
            EXPECT_FALSE(data->hasUrls());
            EXPECT_EQ(data->text(), test.text);
            continue;
        }
        const QUrl expected = QUrl::fromLocalFile(inHome(*test.file));
        EXPECT_EQ(payload.fileURL, expected);
        ASSERT_EQ(payload.representations.size(), 2);
        // The file-URL row follows the text row and holds the fully encoded URL as UTF-8.
        EXPECT_EQ(payload.representations[1],
                  (RawRepresentation{QString(Type::fileURL), expected.toString(QUrl::FullyEncoded).toUtf8()}));
        EXPECT_EQ(payload.suggestedName, u"report.pdf"_qs);
        EXPECT_FALSE(payload.webURL);

        const auto data = provide(item, rows);
        EXPECT_EQ(data->urls(), QList<QUrl>{expected});
        EXPECT_EQ(data->text(), test.text) << "text/plain holds the item's text, not the URL list";
        EXPECT_EQ(data->formats().first(), u"text/uri-list"_qs);
    }
}

TEST_F(CardDrag, AFileUrlRepresentationKeepsItsFileWhateverItNames)
{
    const QUrl key = QUrl::fromLocalFile(inHome(u".ssh/id_ed25519"_qs));
    const ClipboardItem item = CardItem{.kind = ContentKind::file, .title = u"Key"_qs, .name = u"  "_qs};
    // A stored file-URL row is kept as it is, even for a file under .ssh that a text path would
    // never reach.
    const CardDragPayload payload =
        CardDragPayload::make(item, {representation(item, QString(Type::fileURL), key.toEncoded())});
    EXPECT_EQ(payload.fileURL, key);
    EXPECT_EQ(payload.suggestedName, u"id_ed25519"_qs) << "a blank name falls through to the file's";
}

TEST_F(CardDrag, AFileItemOffersItsFilesInOneUriList)
{
    const QList<QUrl> files{QUrl::fromLocalFile(u"/srv/a.txt"_qs), QUrl::fromLocalFile(u"/srv/b.txt"_qs),
                            QUrl::fromLocalFile(u"/srv/c d.txt"_qs)};
    const ClipboardItem item = CardItem{.kind = ContentKind::file};
    QList<ItemRepresentation> rows;
    for (const QUrl &file : files)
        rows.append(representation(item, QString(Type::fileURL), file.toEncoded()));
    const auto data = provide(item, rows);
    // All three files arrive in one URI list in row order, and the space in c d.txt survives
    // encoding and decoding.
    EXPECT_EQ(data->urls(), files);
    EXPECT_EQ(data->formats().count(u"text/uri-list"_qs), 1);
    EXPECT_EQ(data->formats().first(), u"text/uri-list"_qs);
    // The suggested name comes from the first file.
    EXPECT_EQ(CardDragPayload::make(item, rows).suggestedName, u"a.txt"_qs);
}

TEST_F(CardDrag, WebLinksAreHttpOrHttpsWithAHost)
{
    // Unlike isPublicWebURL, this accepts a localhost host; only the scheme and a well-formed host
    // decide.
    const std::vector<std::pair<QString, bool>> cases{
        {u"https://localhost/page"_qs, true}, {u"HTTP://localhost/"_qs, true},   {u"ftp://localhost/file"_qs, false},
        {u"http:///path"_qs, false},          {u"http://local host/"_qs, false}, {u"localhost/page"_qs, false},
    };
    for (const auto &[text, web] : cases) {
        SCOPED_TRACE(text.toStdString());
        const ClipboardItem item = CardItem{.kind = ContentKind::link, .textContent = text};
        const QList<ItemRepresentation> rows{representation(item, QString(Type::plainText), text.toUtf8())};
        EXPECT_EQ(CardDragPayload::make(item, rows).webURL.has_value(), web);
        const auto data = provide(item, rows);
        EXPECT_EQ(data->hasUrls(), web);
        // In every case the text itself is still offered.
        EXPECT_EQ(data->text(), text);
    }
}

TEST_F(CardDrag, NothingStoredAndNoTextOffersTheIdentifierAlone)
{
    const ClipboardItem item = CardItem{};
    const CardDragPayload payload = CardDragPayload::make(item, {});
    // An item with no rows and no text gives a default payload, which leaves only the identifier
    // to drag.
    EXPECT_EQ(payload, CardDragPayload());
    const auto data = provide(item, {});
    EXPECT_EQ(data->formats(), QStringList{QString(Type::clipboardItemID)});

    // Text without rows gives one plain-text row.
    const ClipboardItem text = CardItem{.textContent = u"alpha"_qs};
    EXPECT_EQ(CardDragPayload::make(text, {}).representations,
              (QList<RawRepresentation>{{QString(Type::plainText), "alpha"}}));
    EXPECT_EQ(provide(text, {})->text(), u"alpha"_qs);
}

TEST(CardDragTypes, TheKnownTypesInOrderWithoutDuplicates)
{
    // The identifier type comes first, plain text is listed both with and without its charset, and
    // each type appears once.
    EXPECT_EQ(cardDragTypes(), (QStringList{u"org.quorin.quorin.clipboard-item-id"_qs, u"text/plain;charset=utf-8"_qs,
                                            u"text/plain"_qs, u"text/uri-list"_qs, u"image/png"_qs, u"image/tiff"_qs}));
}

} // namespace
} // namespace quorin
