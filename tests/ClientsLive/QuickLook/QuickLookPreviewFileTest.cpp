/*
 * Checks how QuickLookPreviewFile turns a preview request into a path and a title, and what
 * QuickLookPresenter keeps when it cannot show a window. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder, so written files land under Quorin/QuorinQuickLook in a folder named by the
 * item ID's description. Tests can then compare exact paths, list files and check modes.
 * findOrWrite either returns a copied file's own path or writes a representation or the text
 * content into that folder. Otherwise it throws a QuickLookError, whose kind errorOf extracts.
 */
#include "ClientsLive/QuickLook/QuickLookPreviewFile.h"
#include "ClientsLive/QuickLook/QuickLookPresenter.h"

#include "Domain/PasteboardTypeID.h"
#include "support/ScopedEnvironment.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quorin {
namespace {

// Wraps a type ID and raw bytes as a representation, converting the type ID to the QString stored
// in uti.
RawRepresentation representation(QLatin1StringView type, const QByteArray &data)
{
    return RawRepresentation{.uti = QString(type), .data = data};
}

// Builds a request with a default-constructed item ID; title, name and text content are absent
// unless given.
QuickLookPreviewRequest request(ContentKind kind, QList<RawRepresentation> representations,
                                std::optional<QString> textContent = std::nullopt,
                                std::optional<QString> title = std::nullopt, std::optional<QString> name = std::nullopt)
{
    return QuickLookPreviewRequest{
        .itemID = ID<ClipboardItem>(),
        .kind = kind,
        .title = std::move(title),
        .name = std::move(name),
        .textContent = std::move(textContent),
        .representations = std::move(representations),
    };
}

// An unopenable file reads as the marker <unreadable>, so a missing file can never pass for
// expected bytes, not even empty ones.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns the kind of the QuickLookError the action throws. If the action returns normally, it
// records a failure and returns couldNotPresent only to have a value. Other exception types
// propagate to the test.
QuickLookError::Kind errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuickLookError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "expected a QuickLookError";
    return QuickLookError::Kind::couldNotPresent;
}

// lstat does not follow a symbolic link, so the mode describes the path itself; a path it cannot
// examine gives 0, which fails every mode and type check.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

class QuickLookPreviewFileTest : public ::testing::Test {
protected:
    QString quickLookFolder() const
    {
        // The folder all preview files go under, inside the runtime folder set by the fixture.
        return QDir(m_runtime.path()).filePath(QStringLiteral("Quorin/QuorinQuickLook"));
    }
    QString itemFolder(const QuickLookPreviewRequest &request) const
    {
        // Each item gets its own folder, named by its ID's description.
        return QDir(quickLookFolder()).filePath(request.itemID.description());
    }

    QTemporaryDir m_runtime;
    // Declared after m_runtime, so it is set from a folder that already exists. Members are
    // destroyed in reverse order, so the variable is restored before that folder is removed.
    testing::ScopedEnvironment m_environment{"XDG_RUNTIME_DIR", m_runtime.path()};
};

TEST_F(QuickLookPreviewFileTest, ChoosesTheContentNameAndTitle)
{
    const QByteArray png("png bytes"), tiff("tiff bytes"), jpeg("jpeg bytes"), thumbnail("thumbnail bytes");
    const QByteArray rtf("{\\rtf1 x}"), html("<p>x</p>"), plain("plain");
    struct Case {
        const char *what;
        QuickLookPreviewRequest request;
        QString fileName;
        QByteArray bytes;
        QString title;
    };
    // Pictures are chosen by list position. A thumbnail is used for an image only when JPEG is its
    // sole picture, and never for other kinds. Documents are also chosen by position. The file
    // name comes from the name, else the title, else the kind's label, with the extension of what
    // was written.
    const Case cases[] = {
        {"the first picture by position",
         request(ContentKind::image,
                 {representation(PasteboardTypeID::tiff, tiff), representation(PasteboardTypeID::png, png)}),
         QStringLiteral("Image.tiff"), tiff, QStringLiteral("Image")},
        {"a picture before a thumbnail, a document and text",
         request(ContentKind::image,
                 {representation(PasteboardTypeID::thumbnail, thumbnail), representation(PasteboardTypeID::html, html),
                  representation(PasteboardTypeID::png, png)},
                 QStringLiteral("text")),
         QStringLiteral("Image.png"), png, QStringLiteral("Image")},
        {"an image's thumbnail when it has only JPEG",
         request(ContentKind::image,
                 {representation(PasteboardTypeID::jpeg, jpeg), representation(PasteboardTypeID::thumbnail, thumbnail)},
                 std::nullopt, QStringLiteral("Holiday")),
         QStringLiteral("Holiday.jpg"), thumbnail, QStringLiteral("Holiday")},
        {"a thumbnail only counts for images",
         request(ContentKind::text, {representation(PasteboardTypeID::thumbnail, thumbnail)}, QStringLiteral("words")),
         QStringLiteral("Text.txt"), QByteArray("words"), QStringLiteral("Text")},
        {"the first document by position",
         request(ContentKind::richText,
                 {representation(PasteboardTypeID::plainText, plain), representation(PasteboardTypeID::html, html),
                  representation(PasteboardTypeID::rtf, rtf)}),
         QStringLiteral("Rich Text.html"), html, QStringLiteral("Rich Text")},
        {"a link page without name or title",
         request(ContentKind::link, {representation(PasteboardTypeID::html, html)}), QStringLiteral("Link.html"), html,
         QStringLiteral("Link")},
        {"the name before the title, its extension replaced",
         request(ContentKind::text, {}, QStringLiteral("text"), QStringLiteral("Title"),
                 QStringLiteral(" report.final \n")),
         QStringLiteral("report.txt"), QByteArray("text"), QStringLiteral("report.final")},
        {"separators in the title", request(ContentKind::text, {}, QStringLiteral("text"), QStringLiteral("a/b:c")),
         QStringLiteral("a-b-c.txt"), QByteArray("text"), QStringLiteral("a/b:c")},
        {"text content is not trimmed",
         request(ContentKind::text, {}, QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("")),
         QStringLiteral("Text.txt"), QByteArray("  "), QStringLiteral("Text")},
        {"a title of one full stop", request(ContentKind::text, {}, QStringLiteral("t"), QStringLiteral(".")),
         QStringLiteral("Quorin-Preview.txt"), QByteArray("t"), QStringLiteral(".")},
        {"a title of two full stops", request(ContentKind::color, {}, QStringLiteral("#fff"), QStringLiteral("..")),
         QStringLiteral("Quorin-Preview.txt"), QByteArray("#fff"), QStringLiteral("..")},
        {"a title of separators only", request(ContentKind::text, {}, QStringLiteral("t"), QStringLiteral("//::")),
         QStringLiteral("Quorin-Preview.txt"), QByteArray("t"), QStringLiteral("//::")},
    };
    // For example, the name " report.final \n" is trimmed, loses .final and becomes report.txt,
    // while the title keeps report.final. Each separator in a/b:c becomes a hyphen. A title of one
    // dot, two dots or only separators gives Quorin-Preview.txt instead.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The path must be exactly the item folder plus the expected file name.
        const QString path = QuickLookPreviewFile::findOrWrite(c.request);
        EXPECT_EQ(path, QDir(itemFolder(c.request)).filePath(c.fileName));
        EXPECT_EQ(contents(path), c.bytes);
        // The title is derived from the request and the written path together.
        EXPECT_EQ(QuickLookPreviewFile::title(c.request, path), c.title);
    }
}

TEST_F(QuickLookPreviewFileTest, NothingToPreview)
{
    // JPEG and HEIC without a thumbnail, text whose content is empty, and a file URL entry that is
    // no URL: none of these gives anything to write or open.
    const QuickLookPreviewRequest cases[] = {
        request(ContentKind::image,
                {representation(PasteboardTypeID::jpeg, "jpeg"), representation(PasteboardTypeID::heic, "heic")}),
        request(ContentKind::text, {representation(PasteboardTypeID::plainText, "plain")}, QString()),
        request(ContentKind::file, {representation(PasteboardTypeID::fileURL, "/not/a/url")}),
    };
    for (const QuickLookPreviewRequest &r : cases) {
        EXPECT_EQ(errorOf([&] { QuickLookPreviewFile::findOrWrite(r); }), QuickLookError::Kind::noPreviewableContent);
    }
    // Finding nothing must not even create the preview folder.
    EXPECT_FALSE(QFileInfo::exists(quickLookFolder()));
}

TEST_F(QuickLookPreviewFileTest, PreviewsACopiedFileInPlace)
{
    // The file does not exist, so findOrWrite returns the path from the URL without checking the
    // disk.
    const QString missing = QStringLiteral("/no/such/folder/report.final.pdf");
    const QByteArray url = QUrl::fromLocalFile(missing).toEncoded();
    struct Case {
        const char *what;
        QList<RawRepresentation> representations;
    };
    const Case cases[] = {
        {"trimmed", {representation(PasteboardTypeID::fileURL, " \n" + url + "\r\n")}},
        {"after ones that are no file URL",
         {representation(PasteboardTypeID::fileURL, "   "), representation(PasteboardTypeID::fileURL, "\xff\xfe"),
          representation(PasteboardTypeID::fileURL, "https://example.invalid/a.pdf"),
          representation(PasteboardTypeID::fileURL, missing.toUtf8()), representation(PasteboardTypeID::png, "png"),
          representation(PasteboardTypeID::fileURL, url), representation(PasteboardTypeID::fileURL, "file:///second")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QuickLookPreviewRequest r = request(ContentKind::file, c.representations);
        EXPECT_EQ(QuickLookPreviewFile::findOrWrite(r), missing);
        // With no title, the title is the file name with its last extension removed; once a title
        // is set, it is used as given.
        EXPECT_EQ(QuickLookPreviewFile::title(r, missing), QStringLiteral("report.final"));
        r.title = QStringLiteral("Quarterly");
        EXPECT_EQ(QuickLookPreviewFile::title(r, missing), QStringLiteral("Quarterly"));
    }
    EXPECT_FALSE(QFileInfo::exists(quickLookFolder())); // nothing written
}

TEST_F(QuickLookPreviewFileTest, TitleWithoutNameOrTitle)
{
    const QuickLookPreviewRequest r = request(ContentKind::file, {});
    // With neither name nor title, the last path component is the title. A trailing slash is
    // ignored and a leading-dot name is kept whole, while the root path has no component and falls
    // back to the kind's label.
    EXPECT_EQ(QuickLookPreviewFile::title(r, QStringLiteral("/tmp/Folder/")), QStringLiteral("Folder"));
    EXPECT_EQ(QuickLookPreviewFile::title(r, QStringLiteral("/tmp/.profile")), QStringLiteral(".profile"));
    EXPECT_EQ(QuickLookPreviewFile::title(r, QStringLiteral("/")), QStringLiteral("File"));
    const std::pair<ContentKind, const char *> labels[] = {
        {ContentKind::text, "Text"}, {ContentKind::richText, "Rich Text"}, {ContentKind::image, "Image"},
        {ContentKind::link, "Link"}, {ContentKind::file, "File"},          {ContentKind::color, "Color"},
    };
    // A title of only whitespace counts as absent, so with no path the kind's label is used.
    for (const auto &[kind, label] : labels)
        EXPECT_EQ(QuickLookPreviewFile::title(request(kind, {}, std::nullopt, QStringLiteral(" \n")), std::nullopt),
                  QString::fromLatin1(label));
}

TEST_F(QuickLookPreviewFileTest, ALongTitleIsCutToFitTheNameLimit)
{
    // 300 characters, two bytes each: 600 bytes before the cut.
    const QuickLookPreviewRequest r = request(ContentKind::text, {}, QStringLiteral("text"), QString(300, QChar(u'é')));
    const QString path = QuickLookPreviewFile::findOrWrite(r);
    const QString name = QFileInfo(path).fileName();
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(name, QString(125, QChar(u'é')) + QStringLiteral(".txt"));
    EXPECT_EQ(contents(path), QByteArray("text"));
}

TEST_F(QuickLookPreviewFileTest, PreviewingAgainReplacesOrAddsAFileInTheItemsPrivateFolder)
{
    QuickLookPreviewRequest r = request(ContentKind::text, {}, QStringLiteral("first"), QStringLiteral("Note"));
    // The file name comes from the title, so changing only the text must keep the path.
    const QString first = QuickLookPreviewFile::findOrWrite(r);
    r.textContent = QStringLiteral("second");
    EXPECT_EQ(QuickLookPreviewFile::findOrWrite(r), first);
    // The second write replaces the contents instead of adding a file.
    EXPECT_EQ(contents(first), QByteArray("second"));

    r.title = QStringLiteral("Other");
    // A new title adds a second file beside the first in the same item folder, and the first file
    // is kept.
    const QString other = QuickLookPreviewFile::findOrWrite(r);
    EXPECT_EQ(QFileInfo(other).dir(), QFileInfo(first).dir());
    EXPECT_EQ(QDir(itemFolder(r)).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("Note.txt"), QStringLiteral("Other.txt")}));

    // Masking with 07777 keeps the permission and special bits. Both folders must be owner-only
    // 0700, and the file must be a regular file with owner read and write, 0600.
    EXPECT_EQ(modeOf(itemFolder(r)) & 07777, 0700u);
    EXPECT_TRUE(S_ISDIR(modeOf(quickLookFolder())));
    EXPECT_EQ(modeOf(quickLookFolder()) & 07777, 0700u);
    EXPECT_EQ(modeOf(first) & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(modeOf(first)));
}

TEST_F(QuickLookPreviewFileTest, WritingErrors)
{
    // Type conflicts rather than permissions, so that they hold for root too.
    const QuickLookPreviewRequest r = request(ContentKind::text, {}, QStringLiteral("text"), QStringLiteral("Note"));
    // mkpath creates a directory at the exact path the text file needs, so writing the file fails.
    ASSERT_TRUE(QDir().mkpath(QDir(itemFolder(r)).filePath(QStringLiteral("Note.txt"))));
    EXPECT_EQ(errorOf([&] { QuickLookPreviewFile::findOrWrite(r); }), QuickLookError::Kind::couldNotWriteFile);

    // The preview folder is replaced by a plain file, so the item folder cannot be created beneath
    // it.
    ASSERT_TRUE(QDir(quickLookFolder()).removeRecursively());
    QFile blocker(quickLookFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(errorOf([&] { QuickLookPreviewFile::findOrWrite(r); }), QuickLookError::Kind::couldNotCreateDirectory);
}

TEST_F(QuickLookPreviewFileTest, PresenterKeepsTheItemEvenWhenNoWindowCanBeShown)
{
    // The window factory returns null, so presenting always fails, but only after the file is
    // written.
    QuickLookPresenter presenter([] { return nullptr; });
    EXPECT_FALSE(presenter.item());

    const QuickLookPreviewRequest nothing = request(ContentKind::text, {}, QString());
    // Empty text gives nothing to preview, so no item is recorded.
    EXPECT_EQ(errorOf([&] { presenter.preview(nothing); }), QuickLookError::Kind::noPreviewableContent);
    EXPECT_FALSE(presenter.item());

    const QuickLookPreviewRequest note = request(ContentKind::text, {}, QStringLiteral("text"), QStringLiteral("Note"));
    // The file is written before presenting fails, so the item already holds its path and title,
    // and the file holds the text.
    EXPECT_EQ(errorOf([&] { presenter.preview(note); }), QuickLookError::Kind::couldNotPresent);
    const QuickLookItem written{.path = QDir(itemFolder(note)).filePath(QStringLiteral("Note.txt")),
                                .title = QStringLiteral("Note")};
    EXPECT_EQ(presenter.item(), written);
    EXPECT_EQ(contents(written.path), QByteArray("text"));

    // A later failure to find the file leaves the item as it was.
    EXPECT_EQ(errorOf([&] { presenter.preview(nothing); }), QuickLookError::Kind::noPreviewableContent);
    EXPECT_EQ(presenter.item(), written);
}

} // namespace
} // namespace quorin
