#include "Platform/X11/X11Connection.h"
#include "QuorinProcess.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/res.h>

#include <random>
#include <unistd.h>

// The real program on an X display of its own, with a tray, a window manager
// and temporary XDG folders: what a copy in another application leaves in the
// history database, read back with the sqlite3 tool.
namespace quorin {
namespace {

using namespace quorin::testing;

// The connections to the X server that process `pid` holds, as the server
// knows them (X-Resource).
std::optional<int> xConnectionsOf(qint64 pid)
{
    const auto connection = X11Connection::open();
    if (!connection)
        return std::nullopt;
    xcb_connection_t *c = connection->get();
    const xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const XcbPtr<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &every), nullptr));
    if (!reply)
        return std::nullopt;
    int count = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) == 1
            && qint64(*xcb_res_client_id_value_value(it.data)) == pid)
            ++count;
    }
    return count;
}

QString renderedTextImage(const QString &path)
{
    renderedText(QStringLiteral("Quorin reads this"), QSize(900, 200), 64).save(path, "PNG");
    return path;
}

// A large page of small text under speckles: Tesseract takes minutes to read
// it, several seconds of which go to analysing its layout.
QString largeNoisyTextImage(const QString &path)
{
    QImage page(4000, 4000, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        for (int y = 30; y < page.height(); y += 30)
            painter.drawText(10, y,
                             QStringLiteral("The quick brown fox jumps over the lazy dog %1 ").repeated(9).arg(y));
    }
    std::mt19937 random(16);
    for (int y = 0; y < page.height(); ++y) {
        uchar *const line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            if (random() % 100 == 0)
                line[x] = uchar(random() % 256);
        }
    }
    page.save(path, "PNG");
    return path;
}

TEST(QuorinEndToEnd, RecordsCopiesFromOtherApplicationsAndSitsInTheTray)
{
    HelperProcess tray = startTray();
    std::optional<QString> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = trayPanel()).has_value(); })) << "trayer shows no panel";

    Quorin quorin;
    ASSERT_TRUE(waitUntil([&] { return trayHoldsQuorin(*panel); })) << quorin.log().toStdString();
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("The panel opens with Super+Shift+V\n")));
    EXPECT_FALSE(quorin.log().contains(QStringLiteral("No system tray"))) << quorin.log().toStdString();
    // Start-up opens only what it needs of the X server: Qt's connection
    // (the tray icon, the hot keys), the clipboard's change watcher, the
    // clipboard manager's, and the desktop's, on which onboarding asks for
    // XTEST; the others open when first used (the paste tests use them).
    EXPECT_EQ(xConnectionsOf(quorin.processId()), 4);
    // Libraries that one late feature uses load with it, not at start.
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(quorin.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : {"libheif", "libQt6Multimedia", "libtesseract"})
            EXPECT_FALSE(mapped.contains(library)) << library;
    }
    const auto items = [&](const QString &where) {
        return QStringLiteral("SELECT count(*) FROM clipboardItems WHERE %1").arg(where);
    };

    // What the clipboard holds when recording begins is never captured, and
    // the monitor's first look may come late on a busy machine: copy until a
    // copy shows up.
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", "first copy"});
            return waitUntil([&] { return quorin.query(items("textContent = 'first copy'")) == "1"; }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    // Plain text.
    owner = copy({"--text", "UTF8_STRING", "plain text from elsewhere"});
    EXPECT_TRUE(quorin.waitForQuery(items("kind = 'text' AND textContent = 'plain text from elsewhere'"), "1"))
        << quorin.log().toStdString();

    // HTML with its plain text.
    owner = copy({"--text", "UTF8_STRING", "Hello bold world", "--text", "text/html", "<b>Hello</b> bold world"});
    EXPECT_TRUE(quorin.waitForQuery(items("kind = 'richText' AND textContent = 'Hello bold world'"), "1"));
    EXPECT_EQ(quorin.query("SELECT group_concat(uti, ' ') FROM (SELECT r.uti FROM itemRepresentations r "
                           "JOIN clipboardItems i ON r.itemID = i.id WHERE i.textContent = 'Hello bold world' "
                           "ORDER BY r.uti)"),
              QStringLiteral("public.html public.utf8-plain-text"));

    // A file list.
    QTemporaryDir files;
    for (const char *name : {"report.txt", "notes.txt"}) {
        QFile file(files.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents");
    }
    const QString uris = QUrl::fromLocalFile(files.filePath("report.txt")).toString() + "\r\n"
                         + QUrl::fromLocalFile(files.filePath("notes.txt")).toString() + "\r\n";
    owner = copy({"--text", "text/uri-list", uris});
    EXPECT_TRUE(quorin.waitForQuery(items("kind = 'file'"), "1"));
    EXPECT_EQ(quorin.query("SELECT count(*) FROM itemRepresentations r JOIN clipboardItems i ON r.itemID = i.id "
                           "WHERE i.kind = 'file' AND r.uti = 'public.file-url'"),
              QStringLiteral("2"));

    // A PNG with text in it: stored, then given a thumbnail and its text.
    QTemporaryDir pictures;
    owner = copy({"--file", "image/png", renderedTextImage(pictures.filePath("words.png"))});
    EXPECT_TRUE(quorin.waitForQuery(items("kind = 'image'"), "1"));
    EXPECT_TRUE(
        quorin.waitForQuery("SELECT count(*) FROM itemRepresentations r JOIN clipboardItems i ON r.itemID = i.id "
                            "WHERE i.kind = 'image' AND r.uti = 'org.quorin.quorin.thumbnail' AND length(r.data) > 0",
                            "1"));
    EXPECT_TRUE(quorin.waitForQuery(items("kind = 'image' AND lower(textContent) LIKE '%reads this%'"), "1"))
        << quorin.query("SELECT textContent FROM clipboardItems WHERE kind = 'image'").value_or("?").toStdString();

    // A password manager's copy is not stored; the same text without the
    // hint is.
    owner = copy({"--text", "UTF8_STRING", "correct horse battery", "--text", "x-kde-passwordManagerHint", "secret"});
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Ignored capture (concealed)")));
    EXPECT_EQ(quorin.query(items("textContent = 'correct horse battery'")), QStringLiteral("0"));
    owner = copy({"--text", "UTF8_STRING", "correct horse battery"});
    EXPECT_TRUE(quorin.waitForQuery(items("textContent = 'correct horse battery' AND copyCount = 1"), "1"));

    EXPECT_EQ(quorin.query("SELECT count(*) FROM clipboardItems"), QStringLiteral("6"));

    // Quitting stops the monitor and the enrichment before what they use goes.
    quorin.terminate();
    ASSERT_TRUE(quorin.waitForExit());
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit) << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
}

TEST(QuorinEndToEnd, AHotKeyAnotherProgramHoldsIsNotClaimedInTheLog)
{
    // Another program holds Super+Shift+V before Quorin starts.
    HelperProcess holder(clipboardOwnerProgram(),
                         {QStringLiteral("--grab-key"), QStringLiteral("0x76"), QStringLiteral("0x41"),
                          QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("held")});
    ASSERT_EQ(holder.waitForLine(QStringLiteral("grab")), QStringLiteral("bed")) << holder.errorOutput().toStdString();

    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(
        QStringLiteral("No hot key opens the panel: another application holds Super+Shift+V. Choose another in "
                       "Settings → Shortcuts\n")))
        << quorin.log().toStdString();
    // Without a tray, the way to Settings named is not the key.
    EXPECT_TRUE(
        quorin.waitForLog(QStringLiteral("No system tray: Quorin shows no icon. For Settings, start quorin again")))
        << quorin.log().toStdString();
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    EXPECT_FALSE(quorin.log().contains(QStringLiteral("The panel opens with"))) << quorin.log().toStdString();
    // Said once, in that line alone.
    EXPECT_EQ(quorin.log().count(QStringLiteral("Super+Shift+V")), 1) << quorin.log().toStdString();
}

TEST(QuorinEndToEnd, APinboardHotKeyAnotherProgramHoldsIsToldOnce)
{
    HelperProcess holder(clipboardOwnerProgram(),
                         {QStringLiteral("--grab-key"), QStringLiteral("0x76"), QStringLiteral("0x41"),
                          QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("held")});
    ASSERT_EQ(holder.waitForLine(QStringLiteral("grab")), QStringLiteral("bed")) << holder.errorOutput().toStdString();

    // The next pinboard's key is the one held; the panel's is free.
    Quorin quorin({}, "[shortcuts]\nactivatePanel=\"{\\\"carbonKeyCode\\\":45,\\\"carbonModifiers\\\":4608}\"\n"
                      "nextPinboard=\"{\\\"carbonKeyCode\\\":9,\\\"carbonModifiers\\\":4608}\"\n");
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("The panel opens with Super+Shift+N\n")))
        << quorin.log().toStdString();
    EXPECT_TRUE(quorin.log().contains(QStringLiteral("Super+Shift+V does not open the next pinboard: another "
                                                     "application holds it. Choose another in Settings → Shortcuts\n")))
        << quorin.log().toStdString();
    EXPECT_EQ(quorin.log().count(QStringLiteral("Super+Shift+V")), 1) << quorin.log().toStdString();
}

TEST(QuorinEndToEnd, ACopyMadeJustAfterCaptureStartsIsStored)
{
    // Its change notification comes before the monitor's first timed look.
    for (const int delayMs : {0, 50, 100, 200, 400}) {
        SCOPED_TRACE(delayMs);
        Quorin quorin;
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
        // The delay is what this test varies, not a wait for anything.
        QTest::qWait(delayMs);
        const QString text = QStringLiteral("copied %1 ms after the start").arg(delayMs);
        HelperProcess owner(clipboardOwnerProgram(), {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        EXPECT_TRUE(waitUntil(
            [&] {
                return quorin.query(
                           QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text))
                       == QStringLiteral("1");
            },
            20s))
            << quorin.log().toStdString();
    }
}

TEST(QuorinEndToEnd, ACopyFromAnotherDeviceIsAnnouncedByTheCardWithoutTakingTheFocus)
{
    Quorin quorin({}, "[General]\nquorinRemoteCopyOverlayMode=always\n");
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    HelperProcess window(textWindowProgram(), {QStringLiteral("Card focus test")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    const QString windowID = ready->trimmed();
    ASSERT_TRUE(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")}));

    // A copy that came from another device, until one is captured.
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", "from my phone", "--text", "com.apple.is-remote-clipboard", ""});
            return waitUntil(
                [&] {
                    return quorin.query(QStringLiteral(
                               "SELECT count(*) FROM clipboardItems WHERE textContent = 'from my phone'"))
                           == QStringLiteral("1");
                },
                3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    // The card comes to rest 18 pixels from the right and bottom edges of the
    // 1280 × 800 screen, and the focus stays where it was.
    const QString title = QStringLiteral("Quorin Incoming Copy");
    std::optional<QRect> frame;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList cards = visibleWindows(title);
        frame = cards.size() == 1 ? windowGeometry(cards.first()) : std::nullopt;
        return frame && frame->x() + frame->width() == 1280 - 18 && frame->y() + frame->height() == 800 - 18;
    })) << (frame ? QStringLiteral("%1,%2 %3x%4")
                        .arg(frame->x())
                        .arg(frame->y())
                        .arg(frame->width())
                        .arg(frame->height())
                        .toStdString()
                  : std::string("no card"))
        << quorin.log().toStdString();
    EXPECT_EQ(frame->width(), 340);
    EXPECT_GE(frame->height(), 84);
    EXPECT_EQ(activeWindow(), windowID);

    // With the pointer elsewhere, it goes again by itself.
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(title).isEmpty(); }));
    EXPECT_EQ(activeWindow(), windowID);
}

TEST(QuorinEndToEnd, OnceSyncIsSetUpItsCaptureRecordsCopiesAndAQuitIsACleanEnd)
{
    // Sync has been set up before: its metadata database exists (here empty,
    // as a new one is before its first migration).
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("Quorin")));
    const QString metadata = data.filePath(QStringLiteral("Quorin/.Quorin.metadata-sync.org.quorin.Quorin.sqlite"));
    QFile file(metadata);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto query = [](const QString &database, const QString &sql) {
        const std::optional<QByteArray> output = runTool(
            QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), database, sql});
        return output ? QString::fromUtf8(*output).trimmed() : QString();
    };
    const auto metadataQuery = [&](const QString &sql) { return query(metadata, sql); };
    const QString history = data.filePath(QStringLiteral("Quorin/Quorin.sqlite"));

    Quorin quorin(data.path());
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", "captured for sync"});
            return waitUntil([&] { return query(history, "SELECT count(*) FROM clipboardItems") == "1"; }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    const QString item = query(history, QStringLiteral("SELECT id FROM clipboardItems"));
    EXPECT_TRUE(waitUntil([&] {
        return metadataQuery(
                   QStringLiteral("SELECT state FROM sync_records WHERE name = '%1:clipboardItems'").arg(item))
               == QStringLiteral("live");
    }));
    EXPECT_EQ(metadataQuery(QStringLiteral("SELECT kind FROM sync_pending WHERE name = '%1:clipboardItems'").arg(item)),
              QStringLiteral("save"));
    EXPECT_EQ(metadataQuery(QStringLiteral("SELECT count(*) FROM sync_state WHERE key = 'cleanEnd'")),
              QStringLiteral("0"));

    quorin.terminate();
    ASSERT_TRUE(quorin.waitForExit());
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
    EXPECT_EQ(metadataQuery(QStringLiteral("SELECT value FROM sync_state WHERE key = 'cleanEnd'")),
              QStringLiteral("1"));
}

// The start-up alert's window, once it shows.
std::optional<QString> startUpAlert()
{
    std::optional<QString> alert;
    waitUntil([&] {
        const QStringList found =
            searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Quorin$")});
        if (!found.isEmpty())
            alert = found.first();
        return alert.has_value();
    });
    return alert;
}

TEST(QuorinEndToEnd, WithoutAHistoryDatabaseItShowsTheAlertAndASignalEndsItWithStatusOne)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("data"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Quorin quorin(notAFolder);
    ASSERT_TRUE(startUpAlert()) << quorin.log().toStdString();
    EXPECT_TRUE(quorin.log().contains(QStringLiteral("Fatal: Could not open the Quorin database.")))
        << quorin.log().toStdString();

    // The session ends while the alert waits for the user.
    quorin.terminate();
    ASSERT_TRUE(quorin.waitForExit());
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 1);
}

TEST(QuorinEndToEnd, AHistoryThatCanOnlyBeReadIsReportedAndLeftUntouched)
{
    // A history made by an earlier run, then made unwritable: the file 0400 in
    // a 0500 folder (which Quorin narrows to 0700, so SQLite can still make
    // its index files beside the file and reads succeed). Modes do not bind
    // root, so as root the file is mounted read-only in a mount namespace of
    // the program's own.
    QTemporaryDir data;
    {
        Quorin first(data.path());
        ASSERT_TRUE(first.waitForLog(QStringLiteral("Capture started"))) << first.log().toStdString();
        first.terminate();
        ASSERT_TRUE(first.waitForExit());
        ASSERT_EQ(first.exitCode(), 0) << first.log().toStdString();
    }
    const QString folder = data.filePath(QStringLiteral("Quorin"));
    const QString history = folder + QStringLiteral("/Quorin.sqlite");
    QFile store(history);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = store.readAll();
    store.close();
    const QStringList entriesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const bool root = ::geteuid() == 0;
    ASSERT_TRUE(QFile::setPermissions(history, QFile::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList launcher =
        root ? QStringList{QStringLiteral("unshare"),
                           QStringLiteral("--mount"),
                           QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           QStringLiteral(R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" )"
                                          R"(&& exec "$1")"),
                           history}
             : QStringList();

    Quorin quorin(data.path(), {}, launcher);
    const std::optional<QString> alert = startUpAlert();
    ASSERT_TRUE(alert) << quorin.log().toStdString();
    EXPECT_TRUE(quorin.log().contains(QStringLiteral("Fatal: Could not open the Quorin database.")))
        << quorin.log().toStdString();
    EXPECT_TRUE(quorin.log().contains(QStringLiteral("can only be opened read-only"))) << quorin.log().toStdString();
    EXPECT_FALSE(quorin.log().contains(QStringLiteral("Capture started"))) << quorin.log().toStdString();

    EXPECT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), *alert,
                                                    QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(quorin.waitForExit());
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 1);

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(history, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), entriesBefore);
}

TEST(QuorinEndToEnd, OneInstancePerHistoryWhateverItsRuntimeFolderUntilItEndsHoweverItEnds)
{
    QTemporaryDir data;
    auto first = std::make_unique<Quorin>(data.path());
    ASSERT_TRUE(first->waitForLog(QStringLiteral("Capture started"))) << first->log().toStdString();

    // Later starts on the same history leave it alone, whatever their runtime
    // folder: another one, or none.
    QTemporaryDir otherRuntime;
    for (const QString &runtime : {otherRuntime.path(), QString()}) {
        SCOPED_TRACE(runtime.toStdString());
        Quorin second(data.path(), {}, {}, {{QStringLiteral("XDG_RUNTIME_DIR"), runtime}});
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
        EXPECT_TRUE(second.log().contains(QStringLiteral("Quorin is already running"))) << second.log().toStdString();
        EXPECT_FALSE(second.log().contains(QStringLiteral("Capture started"))) << second.log().toStdString();
    }
    EXPECT_TRUE(first->isRunning()) << first->log().toStdString();

    // A killed instance leaves no lock behind.
    first->kill();
    first.reset();
    Quorin third(data.path());
    EXPECT_TRUE(third.waitForLog(QStringLiteral("Capture started"))) << third.log().toStdString();
}

TEST(QuorinEndToEnd, QuittingDuringTextRecognitionEndsItAndStoresNoText)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started"))) << quorin.log().toStdString();
    QTemporaryDir pictures;
    const QString image = largeNoisyTextImage(pictures.filePath(QStringLiteral("page.png")));
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--file", "image/png", image});
            return waitUntil([&] { return quorin.query("SELECT count(*) FROM clipboardItems") == "1"; }, 5s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    // The thumbnail is made beside the recognition, which has begun by now.
    ASSERT_TRUE(quorin.waitForQuery("SELECT count(*) FROM itemRepresentations "
                                    "WHERE uti = 'org.quorin.quorin.thumbnail'",
                                    "1"));

    // The recognition is ended at once, in whatever phase the signal finds
    // it, and stores nothing; without that, quit waits for the whole page
    // (minutes) and its text is stored.
    quorin.terminate();
    ASSERT_TRUE(waitUntil([&] { return !quorin.isRunning(); }, 2s)) << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
    EXPECT_EQ(quorin.query("SELECT count(*) FROM clipboardItems WHERE textContent IS NULL"), QStringLiteral("1"));
}

} // namespace
} // namespace quorin
