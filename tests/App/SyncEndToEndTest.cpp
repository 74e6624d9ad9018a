#include "Database/DatabasePool.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Sync/Stores/Postgres/PostgresTestCluster.h"
#include "SyncComputer.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include <gtest/gtest.h>

// Two Quorin processes, each with a home, folders and an X display of its
// own, syncing through the PostgreSQL server that scripts/test starts.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString itemColumns = QStringLiteral(
    "id, contentHash, kind, title, preview, textContent, characterCount, byteSize, sourceBundleID, firstCopiedAt, "
    "lastCopiedAt, copyCount");

QString quotedIDs(const QStringList &ids)
{
    return u'\'' + ids.join(QStringLiteral("','")) + u'\'';
}

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

// Quorin's visible windows on this display (the panel, a menu, ...).
int visibleQuorinWindows()
{
    return int(
        searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("^quorin$")}).size());
}

// On this display: the panel (Super+Shift+V), the first card's menu (a
// right click on it), and "Delete", its last entry, chosen from the
// keyboard.
bool deleteFirstCard()
{
    const QString panelTitle = QStringLiteral("Quorin Panel");
    const auto panelGeometry = [&]() -> std::optional<QRect> {
        const QStringList windows = visibleWindows(panelTitle);
        if (windows.size() != 1 || activeWindow() != windows.first())
            return std::nullopt;
        return windowGeometry(windows.first());
    };
    const bool shown = waitUntil([&] {
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        return waitUntil([&] { return panelGeometry().has_value(); }, 3s);
    });
    // Slid all the way up: its foot on the foot of the work area.
    const int workAreaBottom = QGuiApplication::primaryScreen()->availableGeometry().bottom();
    std::optional<QRect> panel;
    if (!shown || !waitUntil([&] {
            panel = panelGeometry();
            return panel && panel->bottom() == workAreaBottom;
        }))
        return false;
    // Left in the first card, below the header and the search field.
    const QPoint card = panel->topLeft() + QPoint(60, panel->height() * 2 / 3);
    const int windowsBefore = visibleQuorinWindows();
    if (!movePointer(card) || !xdotool({QStringLiteral("click"), QStringLiteral("3")})
        || !waitUntil([&] { return visibleQuorinWindows() > windowsBefore; }, 10s))
        return false;
    return xdotool({QStringLiteral("key"), QStringLiteral("Up")})
           && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

// A role and its database on the test cluster, and two computers with the
// role's password: A on the session's display, B on one the test starts.
class SyncEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORIN_REQUIRE_TEST_CLUSTER();
        cluster.emplace();
        const QString password = QStringLiteral("end-to-end secret");
        const QString role = cluster->createRole(password);
        database = cluster->createDatabase(role);
        address = PostgresTestCluster::socketAddress(role, database);
        secondServer = startDisplay(secondDisplay);
        ASSERT_TRUE(secondServer) << "Xvfb did not start";
        passwords = QStringLiteral("*:*:*:%1:%2\n").arg(role, password).toUtf8();
        a.emplace(qEnvironmentVariable("DISPLAY"), passwords);
        b.emplace(secondDisplay, passwords);
    }

    // The same sync passphrase on both (the key the Sync pane keeps once it
    // is typed), the server's address, and sync switched on.
    void setUpSync()
    {
        key.emplace(RecordKey::derive(QStringLiteral("end-to-end passphrase"), RecordKey::randomSalt(),
                                      PassphraseLimits::moderate()));
        for (Computer *computer : {&*a, &*b})
            setUpSync(*computer);
    }
    // The same on another computer, after setUpSync().
    void setUpSync(Computer &computer) const
    {
        computer.setSyncKey(*key);
        computer.setPreference(QStringLiteral("quorinSyncServerURI"), address);
        computer.setPreference(QStringLiteral("quorinICloudSyncEnabled"), true);
    }

    std::optional<PostgresTestCluster> cluster;
    QString database;
    QString address;
    // The text of each computer's ~/.pgpass.
    QByteArray passwords;
    std::optional<RecordKey> key;
    QString secondDisplay;
    std::unique_ptr<HelperProcess> secondServer;
    std::optional<Computer> a;
    std::optional<Computer> b;
};

TEST_F(SyncEndToEnd, TwoComputersConvergeThroughTheServer)
{
    Computer &a = *this->a;
    Computer &b = *this->b;

    // 1. A's history before sync exists: two copies, one of them three days
    //    old, and a pinboard made behind Quorin's back.
    a.start();
    {
        const auto alpha = a.copyUntilStored({"--text", "UTF8_STRING", "alpha"}, "textContent = 'alpha'");
        const auto old = a.copyUntilStored({"--text", "UTF8_STRING", "old"}, "textContent = 'old'");
        a.stop();
    }
    const QString alpha = a.itemNamed(QStringLiteral("alpha"));
    const QString old = a.itemNamed(QStringLiteral("old"));
    ASSERT_FALSE(alpha.isEmpty());
    ASSERT_FALSE(old.isEmpty());
    a.query(QStringLiteral("UPDATE clipboardItems SET lastCopiedAt = strftime('%Y-%m-%d %H:%M:%f', lastCopiedAt, "
                           "'-3 days') WHERE id = '%1'")
                .arg(old));
    // The sqlite3 tool cannot insert into tables whose defaults call uuid():
    // the pinboard goes in through the history's own access layer.
    ClipboardRepository::PinboardID board;
    {
        const std::shared_ptr<DatabaseWriter> history = DatabasePool::open(a.history(), AppDatabase::configuration());
        const ClipboardRepository repository = ClipboardRepository::live(history);
        board = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30")).id();
        repository.addToPinboard(*ClipboardRepository::ItemID::fromRawIdentifier(alpha), board);
    }
    const QString entry = a.query(QStringLiteral("SELECT id FROM pinboardEntries"));
    ASSERT_EQ(a.query(QStringLiteral("SELECT count(*) FROM pinboardEntries")), QStringLiteral("1"));

    // 2. Both set up and on, with the same sync passphrase; B keeps a day of
    //    history.
    setUpSync();
    b.setPreference(QStringLiteral("quorinHistoryCapacity"), QStringLiteral("day"));
    a.start();
    b.start();
    ASSERT_TRUE(a.waitForLog(QStringLiteral("Sync active."))) << a.log();
    ASSERT_TRUE(b.waitForLog(QStringLiteral("Sync active."))) << b.log();

    // 3. The back-fill reaches B: the same rows, the same bytes.
    const QString items = QStringLiteral("SELECT %1 FROM clipboardItems WHERE id IN (%2) ORDER BY id")
                              .arg(itemColumns, quotedIDs({alpha, old}));
    const QString representations =
        QStringLiteral("SELECT id, itemID, uti, hex(data) FROM itemRepresentations WHERE itemID IN (%1) ORDER BY id")
            .arg(quotedIDs({alpha, old}));
    const QString boards = QStringLiteral(
        "SELECT p.id, p.name, p.colorHex, e.id, e.itemID FROM pinboards p JOIN pinboardEntries e ON e.pinboardID = "
        "p.id ORDER BY e.id");
    EXPECT_TRUE(b.waitForQuery(items, a.query(items))) << b.log();
    EXPECT_TRUE(b.waitForQuery(representations, a.query(representations))) << b.log();
    EXPECT_TRUE(
        b.waitForQuery(boards, QStringLiteral("%1|Work|#FF3B30|%2|%3").arg(board.rawIdentifier(), entry, alpha)))
        << b.log();

    // 4. A copy on B reaches A; B's retention then removes "old" there only.
    const auto bravoOwner = b.copyUntilStored({"--text", "UTF8_STRING", "bravo"}, "textContent = 'bravo'");
    const QString bravo = b.itemNamed(QStringLiteral("bravo"));
    EXPECT_TRUE(a.waitForQuery(QStringLiteral("SELECT id FROM clipboardItems WHERE textContent = 'bravo'"), bravo))
        << a.log();
    EXPECT_TRUE(b.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE id = '%1'").arg(old),
                               QStringLiteral("0")))
        << b.log();

    // 5. An image copied on A arrives with the same bytes.
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("synced.png"));
    ASSERT_TRUE(renderedText(QStringLiteral("synced"), QSize(160, 60), 24).save(picture, "PNG"));
    const auto imageOwner = a.copyUntilStored({"--file", "image/png", picture}, "kind = 'image'");
    const QString image = a.query(QStringLiteral("SELECT id FROM clipboardItems WHERE kind = 'image'"));
    const QString pngBytes =
        QStringLiteral("SELECT hex(data) FROM itemRepresentations WHERE itemID = '%1' AND uti = 'public.png'")
            .arg(image);
    QFile pictureFile(picture);
    ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.query(pngBytes), QString::fromLatin1(pictureFile.readAll().toHex().toUpper()));
    EXPECT_TRUE(b.waitForQuery(pngBytes, a.query(pngBytes))) << b.log();

    // Text recognition fills in the image's text on A a while after the copy;
    // the snapshots below are taken once B has it too.
    const QString recognised =
        QStringLiteral("SELECT coalesce(textContent, '') FROM clipboardItems WHERE id = '%1'").arg(image);
    EXPECT_TRUE(waitUntil([&] { return !a.query(recognised).isEmpty(); }, enrichmentDeadline)) << a.log();
    EXPECT_TRUE(b.waitForQuery(recognised, a.query(recognised))) << b.log();

    // Prunes are local: "old" is still on A.
    EXPECT_EQ(a.query(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE id = '%1'").arg(old)),
              QStringLiteral("1"));

    // 6. A deletion through the first card's menu on A leaves B's history.
    const auto charlieOwner = a.copyUntilStored({"--text", "UTF8_STRING", "charlie"}, "textContent = 'charlie'");
    const QString charlie = a.itemNamed(QStringLiteral("charlie"));
    const QString charlieRows =
        QStringLiteral("SELECT count(*) FROM clipboardItems WHERE id = '%1'; SELECT count(*) FROM "
                       "itemRepresentations WHERE itemID = '%1'")
            .arg(charlie);
    ASSERT_TRUE(b.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE id = '%1'").arg(charlie),
                               QStringLiteral("1")))
        << b.log();
    ASSERT_TRUE(deleteFirstCard()) << a.log();
    EXPECT_TRUE(a.waitForQuery(charlieRows, QStringLiteral("0\n0"))) << a.log();
    EXPECT_TRUE(b.waitForQuery(charlieRows, QStringLiteral("0\n0"))) << b.log();

    // 7. Both end and start again: nothing changes, nothing doubles.
    const auto everythingBut = [](const QString &item) {
        return QStringLiteral("SELECT id, textContent FROM clipboardItems WHERE id <> '%1' ORDER BY id; "
                              "SELECT count(*) FROM itemRepresentations WHERE itemID <> '%1'; "
                              "SELECT count(*) FROM pinboards; SELECT count(*) FROM pinboardEntries")
            .arg(item);
    };
    const QString onA = a.query(everythingBut(QString()));
    const QString onB = b.query(everythingBut(QString()));
    a.stop();
    b.stop();
    EXPECT_EQ(a.preference(QStringLiteral("quorinICloudSyncEnabled")).toBool(), true);
    a.start();
    b.start();
    ASSERT_TRUE(a.waitForLog(QStringLiteral("Sync active."))) << a.log();
    ASSERT_TRUE(b.waitForLog(QStringLiteral("Sync active."))) << b.log();
    // A copy made after the restart passes through both, after whatever the
    // restart itself exchanged.
    const auto echoOwner = a.copyUntilStored({"--text", "UTF8_STRING", "echo"}, "textContent = 'echo'");
    const QString echo = a.itemNamed(QStringLiteral("echo"));
    EXPECT_TRUE(b.waitForQuery(QStringLiteral("SELECT id FROM clipboardItems WHERE textContent = 'echo'"), echo))
        << b.log();
    EXPECT_EQ(a.query(everythingBut(echo)), onA);
    EXPECT_EQ(b.query(everythingBut(echo)), onB);
    for (const Computer *computer : {&a, &b}) {
        EXPECT_EQ(computer->query(QStringLiteral("SELECT count(*) - count(DISTINCT contentHash) FROM clipboardItems")),
                  QStringLiteral("0"));
        EXPECT_EQ(computer->query(QStringLiteral("SELECT count(*) FROM pinboards; SELECT count(*) FROM "
                                                 "pinboardEntries")),
                  QStringLiteral("1\n1"));
    }

    // 8. Without an address, sync stored on is switched off, with the reason.
    a.stop();
    a.setPreference(QStringLiteral("quorinSyncServerURI"), QString());
    a.start();
    EXPECT_TRUE(a.waitForLog(QStringLiteral("Sync failed (setting forced OFF): Sync is not set up. Enter the address "
                                            "of your PostgreSQL server above.")))
        << a.log();
    EXPECT_TRUE(waitUntil([&] { return !a.preference(QStringLiteral("quorinICloudSyncEnabled")).toBool(); }));
    a.stop();
    b.stop();
}

// An application ignored on A, under the first of its two desktop entries,
// copies from a window whose class names neither: A stores nothing and B
// receives nothing, while the copy after it reaches B.
TEST_F(SyncEndToEnd, AnIgnoredApplicationsCopyIsNeitherStoredNorSent)
{
    Computer &a = *this->a;
    Computer &b = *this->b;
    // The editor is the clipboard owner under a name of its own.
    QTemporaryDir programs;
    const QString editor = programs.filePath(QStringLiteral("editor"));
    ASSERT_TRUE(QFile::link(clipboardOwnerProgram(), editor));
    QDir applications = QFileInfo(a.history()).absoluteDir();
    ASSERT_TRUE(applications.cdUp() && applications.mkpath(QStringLiteral("applications")));
    for (const auto &[id, exec] : {std::pair{"org.example.editor", "editor %U"},
                                   std::pair{"org.example.editor-settings", "editor --preferences"}}) {
        QFile entry(applications.filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(id))));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=" + QByteArray(exec) + "\n");
    }
    setUpSync();
    a.setPreference(QStringLiteral("quorinIgnoredBundleIDs"), QByteArray(R"(["org.example.editor"])"));
    for (Computer *computer : {&a, &b}) {
        computer->start();
        ASSERT_TRUE(computer->waitForLog(QStringLiteral("Sync active."))) << computer->log();
    }

    const QString ignored = QStringLiteral("typed in the ignored editor");
    std::unique_ptr<HelperProcess> editorWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            QTest::qWait(copySpacingMs);
            editorWindow = std::make_unique<HelperProcess>(
                editor, QStringList{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), ignored,
                                    QStringLiteral("--wm-class"), QStringLiteral("editor"), QStringLiteral("Editor")});
            return editorWindow->waitForLine(QStringLiteral("ready"))
                   && waitUntil([&] { return a.log().find("Ignored capture (ignoredApp)") != std::string::npos; },
                                3s);
        },
        enrichmentDeadline))
        << a.log();
    const auto after = a.copyUntilStored({"--text", "UTF8_STRING", "after the editor"}, "textContent = 'after the editor'");
    EXPECT_TRUE(b.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = "
                                              "'after the editor'"),
                               QStringLiteral("1")))
        << b.log();
    const QString ignoredRows = QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(ignored);
    EXPECT_EQ(a.query(ignoredRows), QStringLiteral("0"));
    EXPECT_EQ(b.query(ignoredRows), QStringLiteral("0"));
    for (Computer *computer : {&a, &b})
        computer->stop();
}

// The server's tables are put back from a copy taken before a deletion on
// A, which both computers had seen: each sees the restore and says so, and
// a copy made afterwards on either computer reaches the other.
TEST_F(SyncEndToEnd, TablesPutBackFromBeforeADeletionAreSeenAndLaterCopiesReachTheOther)
{
    Computer &a = *this->a;
    Computer &b = *this->b;
    setUpSync();
    for (Computer *computer : {&a, &b}) {
        computer->start();
        ASSERT_TRUE(computer->waitForLog(QStringLiteral("Sync active."))) << computer->log();
    }
    const auto heldBy = [](const Computer &computer, const char *text) {
        return computer.waitForQuery(
            QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(QLatin1String(text)),
            QStringLiteral("1"));
    };

    const auto alphaOwner = a.copyUntilStored({"--text", "UTF8_STRING", "alpha"}, "textContent = 'alpha'");
    const auto bravoOwner = a.copyUntilStored({"--text", "UTF8_STRING", "bravo"}, "textContent = 'bravo'");
    ASSERT_TRUE(heldBy(b, "alpha") && heldBy(b, "bravo")) << b.log();
    cluster->run(database, QStringLiteral("CREATE TABLE public.copy_zone AS SELECT * FROM quorin.zone; "
                                          "CREATE TABLE public.copy_record AS SELECT * FROM quorin.record; "
                                          "CREATE TABLE public.copy_asset AS SELECT * FROM quorin.asset"));

    // "bravo", the first card, deleted on A and then on B: the only change
    // since the copy.
    ASSERT_TRUE(deleteFirstCard()) << a.log();
    const QString bravoCount = QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = 'bravo'");
    ASSERT_TRUE(b.waitForQuery(bravoCount, QStringLiteral("0"))) << b.log();

    cluster->run(database, QStringLiteral("BEGIN; DELETE FROM quorin.asset; DELETE FROM quorin.zone; "
                                          "INSERT INTO quorin.zone SELECT * FROM public.copy_zone; "
                                          "INSERT INTO quorin.record SELECT * FROM public.copy_record; "
                                          "INSERT INTO quorin.asset SELECT * FROM public.copy_asset; COMMIT"));
    // A's copy first: it takes the tags of the deletion, which B fetched.
    const auto charlieOwner = a.copyUntilStored({"--text", "UTF8_STRING", "charlie"}, "textContent = 'charlie'");
    EXPECT_TRUE(heldBy(b, "charlie")) << b.log();
    const auto deltaOwner = b.copyUntilStored({"--text", "UTF8_STRING", "delta"}, "textContent = 'delta'");
    EXPECT_TRUE(heldBy(a, "delta")) << a.log();
    for (Computer *computer : {&a, &b}) {
        EXPECT_TRUE(computer->waitForLog(QStringLiteral("The sync server went back to an earlier state")))
            << computer->log();
        computer->stop();
    }
}

// A file manager's copy of 30,000 files on A goes to the server across
// calls, and A is killed part way, as a crash or a closed lid stops it. B
// never shows the card with part of its files: not while it fetches what
// came, nor after its clock has moved a quarter of an hour on and a copy
// from a third computer made it fetch again, nor started again then. Once A
// is back, the rest goes, and B shows the card whole.
TEST_F(SyncEndToEnd, ACardSentInPartWhenItsSenderStoppedShowsOnlyWhole)
{
    Computer &a = *this->a;
    Computer &b = *this->b;
    ASSERT_TRUE(QFile::exists(QStringLiteral(QUORIN_LIBFAKETIME)))
        << "libfaketime is not installed (scripts/setup --test)";

    // Some thirty calls of a thousand records, seconds of sending: time
    // enough for the kill below to land while they go, on a loaded machine
    // too.
    constexpr int files = 30000;
    QTemporaryDir folder;
    QByteArray list;
    for (int i = 0; i < files; ++i)
        list += QUrl::fromLocalFile(folder.filePath(QStringLiteral("file-%1.txt").arg(i))).toEncoded() + "\r\n";
    QFile listFile(folder.filePath(QStringLiteral("list")));
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(list);
    listFile.close();

    // B's wall clock, read from a file that moves it on later (libfaketime
    // reads it again after a second). Its monotonic clock stays, as over a
    // night with the lid closed.
    const QString clockFile = folder.filePath(QStringLiteral("clock"));
    const auto setClock = [&](const char *offset) {
        QSaveFile file(clockFile);
        return file.open(QIODevice::WriteOnly) && file.write(offset) > 0 && file.commit();
    };
    ASSERT_TRUE(setClock("+0"));
    const QList<std::pair<QString, QString>> clock{
        {QStringLiteral("LD_PRELOAD"), QStringLiteral(QUORIN_LIBFAKETIME)},
        {QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile},
        {QStringLiteral("FAKETIME_CACHE_DURATION"), QStringLiteral("1")},
        {QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1")}};

    setUpSync();
    a.start();
    b.start(clock);
    for (Computer *computer : {&a, &b})
        ASSERT_TRUE(computer->waitForLog(QStringLiteral("Sync active."))) << computer->log();
    const auto listOwner = a.copyUntilStored({"--file", "text/uri-list", listFile.fileName()}, "kind = 'file'");
    const QString item = a.query(QStringLiteral("SELECT id FROM clipboardItems WHERE kind = 'file'"));
    const QString representations =
        a.query(QStringLiteral("SELECT count(*) FROM itemRepresentations WHERE itemID = '%1'").arg(item));
    ASSERT_GE(representations.toInt(), files);

    // What B shows of the card, read in one statement: nothing, or all of it.
    // The first ten other sights are kept.
    const QString look = QStringLiteral("SELECT (SELECT count(*) FROM clipboardItems WHERE id = '%1'), "
                                        "(SELECT count(*) FROM itemRepresentations WHERE itemID = '%1')")
                             .arg(item);
    const QString absent = QStringLiteral("0|0");
    const QString whole = QStringLiteral("1|") + representations;
    QStringList partial;
    const auto lookAtB = [&] {
        const QString seen = b.query(look);
        if (!seen.isEmpty() && seen != absent && seen != whole && !partial.contains(seen) && partial.size() < 10)
            partial.append(seen);
        return seen;
    };
    const auto onServer = [&](const char *type) {
        return cluster
            ->run(database, QStringLiteral("SELECT count(*) FROM quorin.record WHERE type = '%1' AND NOT deleted")
                                .arg(QLatin1StringView(type)))
            .toInt();
    };

    // A killed as soon as the server holds some of the card.
    ASSERT_TRUE(waitUntil(
        [&] {
            lookAtB();
            return onServer("itemRepresentations") > 0;
        },
        enrichmentDeadline))
        << a.log();
    a.kill();
    const int sent = onServer("itemRepresentations");
    RecordProperty("representationsOnTheServerAtTheKill", sent);
    ASSERT_LT(sent, representations.toInt()) << "A's send was over before A was killed";

    // B fetches all the server holds of it, and keeps it parked.
    const QString parked = QStringLiteral("SELECT count(*) FROM sync_parked WHERE type IN ('clipboardItems', "
                                          "'itemRepresentations')");
    const QString serverHolds = QString::number(onServer("clipboardItems") + sent);
    EXPECT_TRUE(waitUntil(
        [&] {
            lookAtB();
            return b.syncQuery(parked) == serverHolds;
        },
        enrichmentDeadline))
        << b.log();
    EXPECT_EQ(lookAtB(), absent);

    // B's clock a quarter of an hour on; then a copy on a third computer, C,
    // which B fetches, to the end of the server's changes. C's start and its
    // send delay alone take longer than the second after which B reads its
    // clock again.
    ASSERT_TRUE(setClock("+15m"));
    QString thirdDisplay;
    const std::unique_ptr<HelperProcess> thirdServer = startDisplay(thirdDisplay);
    ASSERT_TRUE(thirdServer) << "Xvfb did not start";
    Computer c(thirdDisplay, passwords);
    setUpSync(c);
    c.start();
    ASSERT_TRUE(c.waitForLog(QStringLiteral("Sync active."))) << c.log();
    const auto thirdOwner = c.copyUntilStored({"--text", "UTF8_STRING", "copied on C"}, "textContent = 'copied on C'");
    const QString copiedOnC = c.itemNamed(QStringLiteral("copied on C"));
    ASSERT_FALSE(copiedOnC.isEmpty());
    EXPECT_TRUE(waitUntil(
        [&] {
            lookAtB();
            return b.itemNamed(QStringLiteral("copied on C")) == copiedOnC;
        },
        enrichmentDeadline))
        << b.log();
    c.stop();
    EXPECT_EQ(lookAtB(), absent);

    // B again, its clock still ahead: a copy made on it shows the clock, and,
    // once on the server, that the fetch B makes at its start is over.
    b.stop();
    b.start(clock);
    ASSERT_TRUE(b.waitForLog(QStringLiteral("Sync active."))) << b.log();
    const int itemsBefore = onServer("clipboardItems");
    const auto laterOwner = b.copyUntilStored({"--text", "UTF8_STRING", "copied on B"}, "textContent = 'copied on B'");
    EXPECT_EQ(b.query(QStringLiteral("SELECT firstCopiedAt > strftime('%Y-%m-%d %H:%M:%f', 'now', '+10 minutes') "
                                     "FROM clipboardItems WHERE textContent = 'copied on B'")),
              QStringLiteral("1"));
    EXPECT_TRUE(waitUntil(
        [&] {
            lookAtB();
            return onServer("clipboardItems") == itemsBefore + 1;
        },
        enrichmentDeadline))
        << b.log();
    EXPECT_EQ(lookAtB(), absent);

    // A again: the rest of the card goes, and B shows it whole, as A has it.
    a.start();
    ASSERT_TRUE(a.waitForLog(QStringLiteral("Sync active."))) << a.log();
    EXPECT_TRUE(waitUntil([&] { return lookAtB() == whole; }, enrichmentDeadline)) << b.log();
    const QString content =
        QStringLiteral("SELECT id, uti, hex(data) FROM itemRepresentations WHERE itemID = '%1' ORDER BY id").arg(item);
    EXPECT_TRUE(b.query(content) == a.query(content));
    const QString row = QStringLiteral("SELECT %1 FROM clipboardItems WHERE id = '%2'").arg(itemColumns, item);
    EXPECT_TRUE(b.waitForQuery(row, a.query(row))) << b.log();
    EXPECT_EQ(partial, QStringList()) << "B showed the card with part of its files";
    for (Computer *computer : {&a, &b})
        computer->stop();
}

} // namespace
} // namespace quorin
