/*
 * Tests for the card actions behind the remote-copy overlay. They cover how plain text, web links,
 * file URLs and the image row are derived from a request, and how saves pick names, avoid clashes
 * and copy files or folders. They also cover mail export, primary actions, clipboard writes, the
 * menu, refusal to open runnable files, and drag data. Each test builds a `CardServices` fixture
 * whose `record()` collects beeps, closes, opens, previews, mails, pasteboard writes and messages.
 * Saves and mail return a `QFuture`, which `finish` drives to completion before the test checks
 * the outcome.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"

#include "ClientsLive/Desktop/DragFileClientLive.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayFixture.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayMenu.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>

#include <sys/stat.h>

namespace quorin {
namespace {

using namespace testing;
namespace Type = PasteboardTypeID;
using Entry = RemoteCopyOverlayMenu::Entry;
using Action = RemoteCopyOverlayMenu::Action;

// Lets a save finish, with its result taken on this thread.
void finish(const QFuture<void> &future)
{
    // The loop pumps the event loop in 10 ms slices so work posted back to this thread can run.
    // The 30000 ms deadline keeps a stuck save from hanging the whole suite.
    const QDeadlineTimer deadline(30000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // This `ASSERT_TRUE` only returns from `finish`, not from the calling test. A timed-out save
    // therefore still lets the caller's later expectations run and report.
    ASSERT_TRUE(future.isFinished());
}

// When the file cannot be opened, this returns a marker instead of an empty array. A missing file
// then never compares equal to expected bytes, not even to empty content.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden entries are included and `.` and `..` are left out, so a stray dot-file written by a save
// would show up in the comparison.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Only the permission bits are kept. A failed `stat` yields 07777, which matches none of the
// expected modes and has every execute bit set, so a missing path fails both the 0600/0700 checks
// and the "no execute bit" check.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// The path is fully percent-encoded before becoming the row's UTF-8 bytes, so a space in a path
// travels as `%20`.
RawRepresentation fileRepresentation(const QString &path)
{
    return representation(Type::fileURL, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8());
}

TEST(RemoteCopyOverlayActions, DerivedTextLinksAndFiles)
{
    // `card` hands out actions wired to its services, and its `record()` is where every side
    // effect checked below is gathered.
    CardServices card;
    // The text content wins; blank content falls back to the first valid,
    // non-blank plain-text representation.
    auto request = cardRequest(ContentKind::text,
                               {representation(Type::plainText, "\xff\xfe"), representation(Type::plainText, "  "),
                                representation(Type::plainText, " from the rows \n")},
                               std::nullopt, QStringLiteral(" \n "));
    // Traced: the text content `" \n "` is blank, so the rows are tried instead. The first row is
    // skipped, the second is only spaces, and the third is trimmed to "from the rows".
    EXPECT_EQ(card.actions(request)->plainText(), QStringLiteral("from the rows"));

    // `web` is the expected `hasWebURL()`. `file` is the local path `fileURL` should give, where
    // `nullopt` means no file URL at all.
    const struct {
        QString text;
        bool web;
        std::optional<QString> file; // path
    } cases[] = {
        {QStringLiteral("https://example.com/a?b=1"), true, std::nullopt},
        {QStringLiteral("HTTP://EXAMPLE.COM"), true, std::nullopt},
        {QStringLiteral("ftp://example.com/file"), false, std::nullopt},
        {QStringLiteral("http:///no-host"), false, std::nullopt},
        {QStringLiteral("https://example.com/one\nhttps://example.com/two"), false, std::nullopt},
        {QStringLiteral("~/Documents/a.txt"), false, QDir::homePath() + QStringLiteral("/Documents/a.txt")},
        {QStringLiteral("/etc/hosts"), false, QStringLiteral("/etc/hosts")},
        {QStringLiteral("file:///tmp/x%20y.txt"), false, QStringLiteral("/tmp/x y.txt")},
        {QStringLiteral("/tmp/one\n/tmp/two"), false, std::nullopt},
        {QStringLiteral("plain words"), false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Going by the cases, a web URL needs an http(s) scheme in any case, a host, and a single
        // line. `ftp`, a missing host and two links all fail.
        EXPECT_EQ(card.actions(textRequest(c.text))->hasWebURL(), c.web);
        // `fileURL` is static, so it is checked on the raw text: `~` expands to the home path,
        // `file:` URLs are percent-decoded, and multi-line paths and plain words give nothing.
        const auto file = RemoteCopyOverlayActions::fileURL(c.text);
        EXPECT_EQ(file.has_value(), c.file.has_value());
        if (file && c.file) {
            EXPECT_EQ(file->toLocalFile(), *c.file);
        }
    }

    // The image to save: PNG, else TIFF, never JPEG or HEIC; the thumbnail is
    // never part of the payload.
    request = cardRequest(ContentKind::image, {representation(Type::jpeg, "J"), representation(Type::thumbnail, "T"),
                                               representation(Type::tiff, "I"), representation(Type::png, "P")});
    // The rows are JPEG, thumbnail, TIFF, PNG, and PNG wins even though TIFF comes first. The
    // payload holds 3 of the 4 rows because the thumbnail is dropped.
    EXPECT_EQ(card.actions(request)->imageRepresentation()->uti, QString(Type::png));
    EXPECT_EQ(card.actions(request)->payload().representations.size(), 3);
    // Dropping the PNG row leaves JPEG, thumbnail, TIFF, so TIFF becomes the image.
    request.representations.removeLast();
    EXPECT_EQ(card.actions(request)->imageRepresentation()->uti, QString(Type::tiff));
    // Index 2 is now the TIFF row. With only JPEG and thumbnail left, there is no image to save.
    request.representations.removeAt(2);
    EXPECT_FALSE(card.actions(request)->imageRepresentation());
}

TEST(RemoteCopyOverlayActions, SavedNamesFollowTitleTextAndType)
{
    CardServices card;
    const QString screenshotBytes = QStringLiteral("png bytes");
    const auto screenshot = card.actions(cardRequest(
        ContentKind::image, {representation(Type::png, screenshotBytes.toUtf8())}, QStringLiteral("Screenshot")));
    // Saving the same card twice must not overwrite. The second file gets " 2" before the
    // extension, and `lastFileURL` follows the newest save.
    finish(screenshot->save(StandardFolder::desktop));
    finish(screenshot->save(StandardFolder::desktop));
    EXPECT_EQ(filesIn(card.desktop()),
              (QStringList{QStringLiteral("Screenshot 2.png"), QStringLiteral("Screenshot.png")}));
    EXPECT_EQ(screenshot->lastFileURL(), QUrl::fromLocalFile(QDir(card.desktop()).filePath("Screenshot 2.png")));

    // Each case pairs a request with the file name expected in Documents and the exact bytes
    // expected inside it.
    const struct {
        RemoteCopyOverlayRequest request;
        QString name;
        QByteArray bytes;
    } cases[] = {
        {textRequest(QStringLiteral("Hello\nworld")), QStringLiteral("Hello.txt"), "Hello\nworld"},
        {textRequest(QString(41, QChar(u'a')) + QStringLiteral("\nsecond")), QString(40, QChar(u'a')) + ".txt",
         QString(41, QChar(u'a')).toUtf8() + "\nsecond"},
        {cardRequest(ContentKind::image, {representation(Type::png, "P")}, QStringLiteral("a/b:c")),
         QStringLiteral("a-b-c.png"), "P"},
        {textRequest(QStringLiteral("# Notes"), QStringLiteral("notes.md")), QStringLiteral("notes.md"), "# Notes"},
        {cardRequest(ContentKind::image, {representation(Type::jpeg, "J")}), QStringLiteral("Incoming Copy.jpg"), "J"},
        {cardRequest(ContentKind::richText, {representation(Type::html, "<b>x</b>")}),
         QStringLiteral("Incoming Copy.html"), "<b>x</b>"},
        {cardRequest(ContentKind::image, {representation(Type::tiff, "I")}), QStringLiteral("Incoming Image.tif"), "I"},
        // A title that would name a folder falls back.
        {textRequest(QStringLiteral("up"), QStringLiteral("..")), QStringLiteral("Incoming Copy.txt"), "up"},
        // A 300-character title still saves, within 255 bytes.
        {textRequest(QStringLiteral("body"), QString(300, QChar(u'é'))), QString(125, QChar(u'é')) + ".txt", "body"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto actions = card.actions(c.request);
        finish(actions->save(StandardFolder::documents));
        const QString saved = QDir(card.documents()).filePath(c.name);
        EXPECT_EQ(actions->lastFileURL(), QUrl::fromLocalFile(saved));
        EXPECT_EQ(contents(saved), c.bytes);
    }
    // None of the saves above may beep. A beep here means one of them failed even if its file
    // looked right.
    EXPECT_FALSE(card.record().events.contains(QStringLiteral("beep")));
    // A text card with no rows and no text content has nothing to save.
    EXPECT_FALSE(card.actions(cardRequest(ContentKind::text, {}))->savePayload());
}

TEST(RemoteCopyOverlayActions, ACopiedFileOrFolderIsCopiedAndIsItsOwnFile)
{
    CardServices card;
    QTemporaryDir sources;
    const QString report = QDir(sources.path()).filePath(QStringLiteral("Report.pdf"));
    {
        // The inner scope closes the file, so its bytes are on disk before the save reads them.
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    const auto actions = card.actions(cardRequest(ContentKind::file, {fileRepresentation(report)}));
    finish(actions->save(StandardFolder::desktop));
    finish(actions->save(StandardFolder::desktop));
    // Copied files take the same " 2" suffix rule as generated ones, placed before the extension.
    EXPECT_EQ(filesIn(card.desktop()), (QStringList{QStringLiteral("Report 2.pdf"), QStringLiteral("Report.pdf")}));
    EXPECT_EQ(contents(QDir(card.desktop()).filePath("Report 2.pdf")), QByteArray("%PDF"));
    // The file for other applications is the source itself, not a copy.
    EXPECT_EQ(actions->knownFileURL(), QUrl::fromLocalFile(report));

    const QString project = QDir(sources.path()).filePath(QStringLiteral("Project"));
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/src")));
    {
        QFile script(project + QStringLiteral("/src/build.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        // The script carries owner and group execute bits, so the check below shows the copy
        // strips them.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup);
    }
    const auto folder = card.actions(cardRequest(ContentKind::file, {fileRepresentation(project)}));
    finish(folder->save(StandardFolder::desktop));
    const QString copied = QDir(card.desktop()).filePath(QStringLiteral("Project/src/build.sh"));
    EXPECT_EQ(contents(copied), QByteArray("#!/bin/sh\n"));
    // 0111 covers every execute bit, so the copied script must have none.
    EXPECT_EQ(modeOf(copied) & 0111, 0u) << "no execute bit";
    // 0100 is the owner execute bit on the copied directory, which must stay so the folder can be
    // entered.
    EXPECT_NE(modeOf(QDir(card.desktop()).filePath(QStringLiteral("Project/src"))) & 0100, 0u) << "enterable";

    // A file that is gone, and a folder that does not exist, beep.
    const auto gone = card.actions(cardRequest(ContentKind::file, {fileRepresentation(report + QStringLiteral("x"))}));
    // The source path plus "x" does not exist, so the copy cannot happen and the only recorded
    // event is a beep.
    finish(gone->save(StandardFolder::desktop));
    EXPECT_EQ(card.record().events, QStringList{QStringLiteral("beep")});
    auto services = card.services();
    services.standardFolder = [&](StandardFolder) -> std::optional<QString> {
        return QDir(card.desktop()).filePath(QStringLiteral("missing"));
    };
    finish(card.actions(textRequest(QStringLiteral("x")), services)->save(StandardFolder::desktop));
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("beep"), QStringLiteral("beep")}));
    EXPECT_FALSE(QFileInfo::exists(QDir(card.desktop()).filePath(QStringLiteral("missing"))));
}

TEST(RemoteCopyOverlayActions, ASaveNeverReplacesAFileThatAppearsMeanwhile)
{
    CardServices card;
    auto services = card.services();
    // With `fileExists` always false, name picking sees no clash. The write itself must still
    // refuse to replace the existing Screenshot.png and move on to " 2".
    services.fileExists = [](const QString &) { return false; };
    const QString existing = QDir(card.desktop()).filePath(QStringLiteral("Screenshot.png"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's picture");
    }
    const auto data = card.actions(
        cardRequest(ContentKind::image, {representation(Type::png, "new")}, QStringLiteral("Screenshot")), services);
    finish(data->save(StandardFolder::desktop));
    EXPECT_EQ(data->lastFileURL(), QUrl::fromLocalFile(QDir(card.desktop()).filePath("Screenshot 2.png")));

    QTemporaryDir sources;
    const QString source = QDir(sources.path()).filePath(QStringLiteral("Screenshot.png"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("copied");
    }
    const auto copy = card.actions(cardRequest(ContentKind::file, {fileRepresentation(source)}), services);
    finish(copy->save(StandardFolder::desktop));
    // "Screenshot 2.png" is now taken too, so the copied file lands at " 3". The user's original
    // keeps its bytes.
    EXPECT_EQ(copy->lastFileURL(), QUrl::fromLocalFile(QDir(card.desktop()).filePath("Screenshot 3.png")));
    EXPECT_EQ(contents(existing), QByteArray("the user's picture"));
    EXPECT_EQ(contents(QDir(card.desktop()).filePath("Screenshot 3.png")), QByteArray("copied"));
}

TEST(RemoteCopyOverlayActions, TheMenuWritesNothingAndMailExportsOnceOffTheGuiThread)
{
    QTemporaryDir runtime;
    // `XDG_RUNTIME_DIR` points at an empty temporary directory, so the test can see whether
    // anything is written under it.
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path());
    CardServices card;
    auto services = card.services();
    QList<QThread *> writers;
    // The `fileExists` hook doubles as a probe: each call records the thread it ran on, then
    // defers to `IncomingFiles::exists`.
    services.fileExists = [&writers](const QString &path) {
        writers.append(QThread::currentThread());
        return IncomingFiles::exists(path);
    };
    const auto actions = card.actions(textRequest(QStringLiteral("Meeting notes\nsecond line")), services);

    // Opening the menu offers the mail without writing a file.
    EXPECT_TRUE(RemoteCopyOverlayMenu::Conditions::of(*actions).hasMailItems);
    // Building the menu conditions must not touch the file hook, know a file, or leave anything in
    // the runtime directory.
    EXPECT_TRUE(writers.isEmpty());
    EXPECT_EQ(actions->knownFileURL(), std::nullopt);
    EXPECT_TRUE(filesIn(runtime.path()).isEmpty());

    // Choosing it exports the text on a worker, then writes the mail.
    const QFuture<void> mailed = actions->composeMail();
    finish(mailed);
    ASSERT_FALSE(writers.isEmpty());
    // The hook ran at least once, and never on the test's own thread.
    EXPECT_FALSE(writers.contains(QThread::currentThread()));
    ASSERT_EQ(card.record().mails.size(), 1);
    const MailItem mail = card.record().mails.first();
    EXPECT_EQ(mail.kind, MailItem::Kind::file);
    const QString exported = mail.value;
    EXPECT_EQ(QFileInfo(exported).fileName(), QStringLiteral("Meeting notes.txt"));
    EXPECT_EQ(QFileInfo(exported).dir().dirName(), QStringLiteral("QuorinIncoming"));
    // The exported file is 0600 and its folder is 0700, so only the owner can read the exported
    // text.
    EXPECT_EQ(modeOf(exported), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(exported).path()), 0700u);
    EXPECT_EQ(contents(exported), QByteArray("Meeting notes\nsecond line"));

    // A second ask gives the same file without writing again.
    QFile::remove(exported);
    writers.clear();
    EXPECT_EQ(actions->knownFileURL(), QUrl::fromLocalFile(exported));
    finish(actions->composeMail());
    EXPECT_EQ(card.record().mails.last().value, exported);
    EXPECT_TRUE(writers.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(exported));

    // A link goes into a mail as itself.
    finish(card.actions(linkRequest(QStringLiteral("https://example.com/page")))->composeMail());
    // A link card mails the URL string as a link item, not as an exported file.
    EXPECT_EQ(card.record().mails.last(), (MailItem{MailItem::Kind::link, QStringLiteral("https://example.com/page")}));
}

TEST(RemoteCopyOverlayActions, PrimaryActionsAndTheCardsFate)
{
    CardServices card;
    const auto image = card.actions(cardRequest(
        ContentKind::image, {representation(Type::png, "P"), representation(Type::thumbnail, "T")}, "Shot", "text"));
    std::optional<QuickLookPreviewRequest> previewed;
    // This preview hook keeps the request and then throws `couldNotPresent`. The expected result
    // is a beep and no close, so the card stays up.
    card.record().preview = [&](const QuickLookPreviewRequest &request) {
        previewed = request;
        throw QuickLookError(QuickLookError::Kind::couldNotPresent);
    };
    EXPECT_TRUE(image->canPerformPrimaryAction());
    image->performPrimaryAction();
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("preview"), QStringLiteral("beep")}));
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->title, QStringLiteral("Shot"));
    EXPECT_FALSE(previewed->name);
    EXPECT_EQ(previewed->textContent, QStringLiteral("text"));
    // Unlike the save payload, the preview gets the thumbnail row as well, making 2 rows.
    EXPECT_EQ(previewed->representations.size(), 2) << "the thumbnail goes too";

    card.record().events.clear();
    // A preview that returns normally leads to a close.
    card.record().preview = [](const QuickLookPreviewRequest &) {};
    image->performPrimaryAction();
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("preview"), QStringLiteral("close")}));

    card.record().events.clear();
    const auto link = card.actions(linkRequest(QStringLiteral("https://example.com/")));
    EXPECT_TRUE(link->canPerformPrimaryAction());
    link->performPrimaryAction();
    // The primary action on a link opens it and closes the card. `openLink` alone opens without
    // closing.
    link->openLink();
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("open https://example.com/"), QStringLiteral("close"),
                                                 QStringLiteral("open https://example.com/")}));

    card.record().events.clear();
    // Even with URL text, these kinds have no primary action, and performing one must record
    // nothing.
    for (const ContentKind kind : {ContentKind::text, ContentKind::richText, ContentKind::file, ContentKind::color}) {
        auto request = textRequest(QStringLiteral("https://example.com/"));
        request.kind = kind;
        EXPECT_FALSE(card.actions(request)->canPerformPrimaryAction());
        card.actions(request)->performPrimaryAction();
    }
    // A link card whose text is not a URL has no primary action either.
    EXPECT_FALSE(card.actions(linkRequest(QStringLiteral("not a link")))->canPerformPrimaryAction());
    EXPECT_TRUE(card.record().events.isEmpty());

    const auto deleting = card.actions(textRequest(QStringLiteral("x")));
    // Deleting records the item ID's description, then closes the card.
    deleting->deleteItem();
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("delete ") + deleting->request().itemID.description(),
                                                 QStringLiteral("close")}));
}

TEST(RemoteCopyOverlayActions, ClipboardEntriesWriteAndTheCardStays)
{
    CardServices card;
    const QString tracked = QStringLiteral("https://example.com/page?utm_source=news&id=7");
    auto request = linkRequest(tracked);
    // A thumbnail and an HTML row are added after the link's own rows to see which ones reach the
    // pasteboard.
    request.representations.append(representation(Type::thumbnail, "T"));
    request.representations.append(representation(Type::html, "<a>link</a>"));
    const auto actions = card.actions(request);
    actions->saveToClipboard();
    actions->saveCleanURLToClipboard();
    const auto &writes = card.record().pasteboard->writes;
    ASSERT_EQ(writes.size(), 2u);
    // Both writes drop the thumbnail and keep the HTML. The plain-text row comes first.
    EXPECT_EQ(writes[0].representations, (QList<RawRepresentation>{representation(Type::plainText, tracked.toUtf8()),
                                                                   representation(Type::html, "<a>link</a>")}));
    // Cleaning removes `utm_source` and keeps `id=7`.
    EXPECT_EQ(writes[1].representations,
              (QList<RawRepresentation>{representation(Type::plainText, "https://example.com/page?id=7"),
                                        representation(Type::html, "<a>link</a>")}));

    // Text that only holds the address in its text content: one plain row.
    auto onlyText = cardRequest(ContentKind::link, {representation(Type::html, "<a>x</a>")}, std::nullopt, tracked);
    // When the address is only in the text content, the clean write is a single plain-text row;
    // the HTML row is not carried over.
    card.actions(onlyText)->saveCleanURLToClipboard();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].representations,
              QList<RawRepresentation>{representation(Type::plainText, "https://example.com/page?id=7")});
    card.actions(linkRequest(QStringLiteral("https://example.com/clean")))->saveCleanURLToClipboard();
    // An address with nothing to strip writes nothing, so the count stays at 3.
    EXPECT_EQ(writes.size(), 3u) << "nothing to clean, nothing written";
    EXPECT_TRUE(card.record().events.isEmpty()) << "the card stays";
}

TEST(RemoteCopyOverlayActions, TheMenuFollowsWhatTheCopyOffers)
{
    QTemporaryDir runtime;
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path());
    CardServices card;
    QTemporaryDir sources;
    const QString report = QDir(sources.path()).filePath(QStringLiteral("Report.pdf"));
    // Each request is turned into its menu's entry texts, with dividers shown as "--".
    const auto menu = [&](const RemoteCopyOverlayRequest &request) {
        const auto actions = card.actions(request);
        QStringList texts;
        for (const Entry &entry : RemoteCopyOverlayMenu::entries(RemoteCopyOverlayMenu::Conditions::of(*actions)))
            texts.append(entry.isDivider() ? QStringLiteral("--") : entry.text);
        return texts;
    };
    const QString desktop = QStringLiteral("Save to Desktop"), documents = QStringLiteral("Save to Documents"),
                  clipboard = QStringLiteral("Save to Clipboard"),
                  clean = QStringLiteral("Save Clean URL to Clipboard"), link = QStringLiteral("Open Link"),
                  mail = QStringLiteral("Open in Mail"), open = QStringLiteral("Open with Default Application"),
                  viewer = QStringLiteral("Open in Image Viewer"), reveal = QStringLiteral("Show in File Manager"),
                  remove = QStringLiteral("Delete"), close = QStringLiteral("Close"), divider = QStringLiteral("--");

    // The colour and rich-text requests start as text requests and only change kind, and rich text
    // gains an HTML row.
    auto colour = textRequest(QStringLiteral("#FF8800"));
    colour.kind = ContentKind::color;
    auto richText = textRequest(QStringLiteral("Bold words"));
    richText.kind = ContentKind::richText;
    richText.representations.append(representation(Type::html, "<b>Bold</b> words"));
    // Compared with plain text: images add open and viewer, tracked links add the clean URL, links
    // add Open Link, and files add open. A request with nothing keeps only clipboard, delete and
    // close.
    const struct {
        const char *what;
        RemoteCopyOverlayRequest request;
        QStringList entries;
    } cases[] = {
        {"text",
         textRequest(QStringLiteral("Some words")),
         {desktop, documents, clipboard, divider, mail, divider, reveal, remove, close}},
        {"rich text", richText, {desktop, documents, clipboard, divider, mail, divider, reveal, remove, close}},
        {"image",
         cardRequest(ContentKind::image, {representation(Type::png, "P")}),
         {desktop, documents, clipboard, divider, mail, open, viewer, divider, reveal, remove, close}},
        {"link with tracking",
         linkRequest(QStringLiteral("https://example.com/?utm_source=x&id=2")),
         {desktop, documents, clipboard, clean, divider, link, mail, divider, reveal, remove, close}},
        {"link without tracking",
         linkRequest(QStringLiteral("https://example.com/?id=2")),
         {desktop, documents, clipboard, divider, link, mail, divider, reveal, remove, close}},
        {"file",
         cardRequest(ContentKind::file, {fileRepresentation(report)}),
         {desktop, documents, clipboard, divider, mail, open, divider, reveal, remove, close}},
        {"colour", colour, {desktop, documents, clipboard, divider, mail, divider, reveal, remove, close}},
        // A home path in text is not the copy's file: no opening, no preview.
        {"home path",
         textRequest(QStringLiteral("~/Documents/a.txt")),
         {desktop, documents, clipboard, divider, mail, divider, reveal, remove, close}},
        {"nothing at all", cardRequest(ContentKind::text, {}), {clipboard, divider, remove, close}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menu(c.request), c.entries) << c.what;

    // Even from default conditions, Delete is present and marked destructive.
    const auto entries = RemoteCopyOverlayMenu::entries({});
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Entry &entry) {
        return entry.action == Action::deleteItem && entry.destructive;
    }));
    // Shown through the panel's one menu renderer, Delete in red.
    const auto actions = card.actions(cardRequest(ContentKind::text, {}));
    // The renderer shows dividers as "---" and tags destructive entries. With empty conditions
    // this is the same short menu as the empty request.
    EXPECT_EQ(describeMenu(RemoteCopyOverlayMenu::menu(entries, actions)),
              (QStringList{clipboard, "---", "Delete (destructive)", close}));
}

TEST(RemoteCopyOverlayActions, OpeningRefusesWhatCouldRunAProgram)
{
    CardServices card;
    QTemporaryDir sources;
    const auto make = [&](const QString &name, const QByteArray &bytes) {
        const QString path = QDir(sources.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString picture = make(QStringLiteral("picture.png"), pngBytes());
    // The ".png" name hides shell-script content, so the check must rely on the bytes rather than
    // the extension.
    const QString script = make(QStringLiteral("holiday.png"), "#!/bin/sh\nrm -rf ~\n");
    card.actions(cardRequest(ContentKind::file, {fileRepresentation(picture)}))->openFile();
    card.actions(cardRequest(ContentKind::file, {fileRepresentation(script)}))->openFile();
    // The real PNG opens. The script only beeps, and a message names the file.
    EXPECT_EQ(card.record().events,
              (QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(picture).toString(), QStringLiteral("beep")}));
    EXPECT_EQ(card.record().messages,
              QStringList{QStringLiteral("“holiday.png” was not opened: it could run a program.")});
}

TEST(RemoteCopyOverlayActions, DragsOfferTheFileTheItemAndTheRepresentations)
{
    QTemporaryDir runtime;
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path());
    CardServices card;

    const auto text = card.actions(textRequest(QStringLiteral("Hello drag")));
    const std::unique_ptr<QMimeData> textData = text->dragMimeData();
    // A text drag offers just plain text and the item ID.
    EXPECT_EQ(textData->formats(), (QStringList{QStringLiteral("text/plain"), QString(Type::clipboardItemID)}));
    EXPECT_EQ(textData->text(), QStringLiteral("Hello drag"));
    const QByteArray id = textData->data(QString(Type::clipboardItemID));
    EXPECT_EQ(id, text->request().itemID.description().toUtf8());
    // The item ID bytes must already be upper case.
    EXPECT_EQ(id, id.toUpper());

    auto services = card.services();
    // The live drag-file client writes a real temporary file that the URL list can point to.
    services.dragFile = liveDragFileClient();
    auto imageRequest = cardRequest(
        ContentKind::image,
        {representation(Type::tiff, "TIFF"), representation(Type::png, "PNG"), representation(Type::thumbnail, "T")},
        QStringLiteral("Holiday"));
    const auto image = card.actions(imageRequest, services);
    const std::unique_ptr<QMimeData> imageData = image->dragMimeData();
    // The thumbnail is not offered. The TIFF and PNG rows keep their order after the URI list and
    // item ID.
    EXPECT_EQ(imageData->formats(), (QStringList{QStringLiteral("text/uri-list"), QString(Type::clipboardItemID),
                                                 QStringLiteral("image/tiff"), QStringLiteral("image/png")}));
    ASSERT_EQ(imageData->urls().size(), 1);
    const QString file = imageData->urls().first().toLocalFile();
    // The dragged file takes the card's title and the TIFF row's extension and bytes.
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Holiday.tif"));
    EXPECT_EQ(contents(file), QByteArray("TIFF"));

    // A failing temporary file falls back to the text.
    const auto failing = card.actions(imageRequest)->dragMimeData();
    // Built with the fixture's default services, this drag gets no temporary file, and the
    // expected result is no URL list.
    EXPECT_FALSE(failing->hasUrls());

    // A copied file, with another file among its rows: one list.
    QTemporaryDir sources;
    const QString one = QDir(sources.path()).filePath(QStringLiteral("one.txt"));
    const QString two = QDir(sources.path()).filePath(QStringLiteral("two.txt"));
    const auto files = card.actions(cardRequest(ContentKind::file, {fileRepresentation(one), fileRepresentation(two)}))
                           ->dragMimeData();
    EXPECT_EQ(files->formats(), (QStringList{QStringLiteral("text/uri-list"), QString(Type::clipboardItemID)}));
    // Both file rows become one URL list in row order. Neither file needs to exist for this.
    EXPECT_EQ(files->urls(), (QList<QUrl>{QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));
}

TEST(RemoteCopyOverlayActions, APathInCopiedTextIsDraggedAsAFileOnlyWhenPlainAndThere)
{
    QTemporaryDir home;
    // `HOME` is redirected so `~` in copied text resolves inside the temporary directory.
    const ScopedEnvironment environment("HOME", home.path());
    CardServices card;
    const QDir dir(home.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".ssh")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("Documents/folder")));
    for (const char *name : {".ssh/id_ed25519", "Documents/report.pdf"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    // "key" is a symlink to the private key, so the link case below can be checked on its own.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral(".ssh/id_ed25519")), dir.filePath(QStringLiteral("key"))));

    const auto dragged = [&](const QString &text) { return card.actions(textRequest(text))->dragPayload().fileURL; };
    // Surrounding spaces are trimmed, and a regular file under home becomes a file URL.
    EXPECT_EQ(dragged(QStringLiteral(" ~/Documents/report.pdf ")),
              QUrl::fromLocalFile(dir.filePath(QStringLiteral("Documents/report.pdf"))));
    // A hidden directory, a symlink, a missing file and a directory must each give no file URL.
    for (const char *text : {"~/.ssh/id_ed25519", "~/key", "~/Documents/missing.pdf", "~/Documents/folder"})
        EXPECT_FALSE(dragged(QString::fromLatin1(text))) << text;
    // The text is still offered.
    const auto data = card.actions(textRequest(QStringLiteral("~/.ssh/id_ed25519")))->dragMimeData();
    // With no file URL, the drag still carries the copied text.
    EXPECT_FALSE(data->hasUrls());
    EXPECT_EQ(data->text(), QStringLiteral("~/.ssh/id_ed25519"));
}

} // namespace
} // namespace quorin
