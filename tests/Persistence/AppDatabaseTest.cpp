/*
 * Exercises AppDatabase, which opens the application's store and returns a migrated
 * DatabaseWriter. The behaviour depends on the in-memory flag and on the dependency context:
 * in-memory databases, a new private temporary file per open in the test and preview contexts, or
 * the one live file under $XDG_DATA_HOME. The live tests cover file modes, rebuilding a damaged
 * full-text index, failures that leave a bad store's bytes untouched, and the one-time rewrite of
 * an older store into incremental auto-vacuum. The helpers read rows and file state straight from
 * disk, so each result is checked independently of the code under test.
 */
#include "Persistence/AppDatabase.h"
#include "Core/AppPaths.h"
#include "Core/Logging.h"
#include "Database/DatabaseMigrator.h"
#include "Database/DatabasePool.h"
#include "Dependencies/Dependencies.h"
#include "Persistence/PersistenceError.h"

#include "RepositoryFixture.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorin;

namespace {

// Compared as an ordered list, so the migrations must be applied in exactly this order.
const QStringList allMigrations{u"v1"_qs,
                                u"v2_snippet_names"_qs,
                                u"v3_snippet_summaries"_qs,
                                u"v4_link_metadata"_qs,
                                u"v5_recency_index_ascending"_qs,
                                u"v6_representation_types"_qs,
                                u"v7_pending_deletions"_qs,
                                u"v8_representation_types_of_long_items"_qs};

void insertPinboard(DatabaseWriter &db, const QString &name)
{
    db.write([&](Connection &c) {
        // Every pinboard gets the same colour, because only names are compared.
        c.execute(R"(INSERT INTO "pinboards" ("name", "colorHex") VALUES (?, '#FF3B30'))", name);
    });
}

QStringList pinboardNames(DatabaseWriter &db)
{
    return db.read([](Connection &c) {
        // Ordered by name so that the result can be compared with a fixed list.
        QStringList names;
        for (const Row &row : c.query(R"(SELECT "name" FROM "pinboards" ORDER BY "name")"))
            names << row.text(0);
        return names;
    });
}

int mode(const QString &path)
{
    // Zero-initialised, so a failed stat yields mode 0 as well as the recorded failure.
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << qPrintable(path);
    // Masking with 07777 drops the file-type bits and keeps only the permission, setuid, setgid
    // and sticky bits, so a private regular file reads 0600.
    return int(status.st_mode & 07777);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    // If the open fails, readAll returns empty bytes and the failure is recorded.
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate makes a shorter content replace the whole old file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs `open` and returns the description of the `database` error it throws.
QString databaseFailure(const std::function<void()> &open)
{
    try {
        open();
    } catch (const PersistenceError &error) {
        EXPECT_EQ(error.kind(), PersistenceError::Kind::database);
        return error.description();
    }
    // Reaching here means the open succeeded. The empty result then matches no expected reason.
    ADD_FAILURE() << "opened";
    return {};
}

} // namespace

TEST(AppDatabase, inMemoryDatabasesAreNewMigratedAndIndependent)
{
    // Two opens in memory must give two separate databases, each fully migrated.
    const auto first = AppDatabase::appDatabase(true);
    const auto second = AppDatabase::appDatabase(true);
    EXPECT_EQ(first->path(), u":memory:"_qs);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*first), allMigrations);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*second), allMigrations);
    insertPinboard(*first, u"Work"_qs);
    EXPECT_EQ(pinboardNames(*first), QStringList{u"Work"_qs});
    // A row written to the first database is not visible in the second.
    EXPECT_TRUE(pinboardNames(*second).isEmpty());
}

TEST(AppDatabase, previewAndTestContextsOpenANewPrivateFileEachTime)
{
    for (const DependencyContext context : {DependencyContext::test, DependencyContext::preview}) {
        Dependencies::setContext(context);
        auto first = AppDatabase::appDatabase(false);
        auto second = AppDatabase::appDatabase(false);
        // The context is set back right after both opens, so it affects only the opens, and the
        // checks below run in the test context.
        Dependencies::setContext(DependencyContext::test);

        EXPECT_NE(first->path(), second->path());
        for (const auto &db : {first, second}) {
            // Both files sit directly in the private temporary base and have different names.
            EXPECT_EQ(QFileInfo(db->path()).path(), AppPaths::privateTemporaryBase());
            EXPECT_TRUE(db->path().endsWith(u".db"_qs));
            EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), allMigrations);
        }
        insertPinboard(*first, u"Only here"_qs);
        EXPECT_TRUE(pinboardNames(*second).isEmpty());
        const QString path = first->path();
        // The file is gone once the database is released, so a temporary store does not outlive
        // its use.
        first.reset();
        EXPECT_FALSE(QFile::exists(path));
    }
}

namespace {

// The live context with $XDG_DATA_HOME in a temporary folder.
class LiveStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // qgetenv returns a null array when the variable is unset, and TearDown relies on that to
        // tell unset from set-empty.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_qs)));
        Dependencies::setContext(DependencyContext::live);
    }

    void TearDown() override
    {
        Dependencies::setContext(DependencyContext::test);
        // Puts the variable back exactly as it was: unset if it was unset before, or otherwise its
        // old value.
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // The store folder and file are expected at "Quorin/Quorin.sqlite" under the data home.
    QString storeFolder() const { return home.filePath(u"data/Quorin"_qs); }
    QString storePath() const { return home.filePath(u"data/Quorin/Quorin.sqlite"_qs); }

    QTemporaryDir home;
    QByteArray savedDataHome;
};

} // namespace

TEST_F(LiveStoreTest, liveStoreIsPrivateAndKeepsItsRows)
{
    EXPECT_EQ(AppDatabase::liveStoreURL(), storePath());
    {
        // The scope closes this database before the permissions are widened below.
        const auto db = AppDatabase::appDatabase(false);
        EXPECT_EQ(db->path(), storePath());
        insertPinboard(*db, u"Kept"_qs);
        EXPECT_EQ(mode(storeFolder()), 0700);
        EXPECT_EQ(mode(storePath()), 0600);
        // The write-ahead log exists only while the database is open, so its mode is checked
        // inside the scope.
        EXPECT_EQ(mode(storePath() + u"-wal"_qs), 0600);
    }
    // A store made by someone else with a wider mode is narrowed.
    ASSERT_TRUE(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // The mode was set to 0604 just above. Reopening must narrow it back to 0600 and keep the row.
    const auto reopened = AppDatabase::appDatabase(false);
    EXPECT_EQ(pinboardNames(*reopened), QStringList{u"Kept"_qs});
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*reopened), allMigrations);
    EXPECT_EQ(mode(storePath()), 0600);
}

TEST_F(LiveStoreTest, aDamagedFullTextIndexIsRebuiltAtStartAndASoundOneIsLeftAlone)
{
    // A lost format version too, which a connection that has loaded the index
    // notices only when it opens again.
    std::vector<const char *> damages = quorin::testing::fullTextIndexDamages;
    damages.push_back(R"(DELETE FROM "clipboardItemsFTS_config")");
    // Each damage starts from a fresh store, with the store file and its -wal and -shm files
    // removed first.
    for (const char *damage : damages) {
        SCOPED_TRACE(damage);
        for (const QString &suffix : {u""_qs, u"-wal"_qs, u"-shm"_qs})
            QFile::remove(storePath() + suffix);
        {
            // The first open creates the store and writes one item that the search must later
            // find.
            const auto db = AppDatabase::appDatabase(false);
            ClipboardRepository::live(db).upsertByHash(quorin::testing::plainText(u"kept words"_qs), std::nullopt,
                                                       quorin::testing::at(0));
        }
        {
            // Captures log messages only while this object lives. A sound store must open with no
            // message at all, and only then is the damage applied.
            const quorin::testing::LogCapture log(lcDatabase());
            const auto db = AppDatabase::appDatabase(false);
            EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
            db->write([&](Connection &c) { c.executeScript(damage); });
        }
        const quorin::testing::LogCapture log(lcDatabase());
        const auto reopened = AppDatabase::appDatabase(false);
        // The open after the damage must log the rebuild and make the item searchable again.
        EXPECT_TRUE(log.messages().contains(quorin::testing::rebuiltIndex)) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(ClipboardRepository::live(reopened).search(u"kept"_qs, 10).size(), 1);
    }
}

// Feeds the live open three kinds of bad store: bytes that are not SQLite, a real store damaged in
// its first page, and a store locked by another connection. Each open must fail with the database
// kind and a reason that names the fault. It must also leave the store's bytes exactly as written.
TEST_F(LiveStoreTest, badStoresFailWithTheReasonAndKeepTheirBytes)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));

    // A real store whose first page (the schema) is damaged.
    const auto damagedStore = [this] {
        {
            // Opened and released at once, so a real, migrated store is on disk to be copied.
            const auto db = AppDatabase::appDatabase(false);
        }
        QByteArray bytes = contents(storePath());
        // Overwrites 20 bytes, offsets 100 through 119, with 0xff.
        for (int i = 100; i < 120; ++i)
            bytes[i] = char(0xff);
        return bytes;
    };

    struct Case {
        const char *name;
        std::function<QByteArray()> makeBytes;
        const char *reason;
        bool lockIt;
    };
    const Case cases[] = {
        {"not SQLite", [] { return QByteArray("Quorin history, but not a database.\n").repeated(200); },
         "file is not a database", false},
        {"damaged", damagedStore, "malformed", false},
        {"locked by another connection",
         [this] {
             {
                 const auto db = AppDatabase::appDatabase(false);
             }
             return contents(storePath());
         },
         "database is locked", true},
    };
    // Each case removes the store and its -wal and -shm files, then writes the case's bytes as the
    // store.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &suffix : {u""_qs, u"-wal"_qs, u"-shm"_qs})
            QFile::remove(storePath() + suffix);
        const QByteArray bytes = c.makeBytes();
        writeFile(storePath(), bytes);

        sqlite3 *holder = nullptr;
        if (c.lockIt) {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &holder), SQLITE_OK);
            // An exclusive transaction on a separate raw connection holds the lock for the whole
            // open attempt.
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QString reason = databaseFailure([] { AppDatabase::appDatabase(false); });
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << qPrintable(reason);
        // The lock is released only after the failure has been captured.
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        // The failed open must not rewrite, replace or truncate the store.
        EXPECT_EQ(contents(storePath()), bytes);
    }
}

TEST_F(LiveStoreTest, unavailableDataFolderFailsWithTheReason)
{
    // A regular file stands where a folder is needed, so making the data folder beneath it fails.
    writeFile(home.filePath(u"file"_qs), "not a folder");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"file/data"_qs)));
    EXPECT_TRUE(databaseFailure([] { AppDatabase::liveStoreURL(); }).contains(u"Not a directory"_qs));
    // Both the path lookup and the open report the operating system's reason.
    EXPECT_TRUE(databaseFailure([] { AppDatabase::appDatabase(false); }).contains(u"Not a directory"_qs));
}

namespace {

// What a reader of the history sees: each item (newest first) with its
// rowid, which the full-text index refers to, and its representations in
// their stored order, each with its rowid; and what a search finds.
QStringList everythingRead(const std::shared_ptr<DatabaseWriter> &database)
{
    // The item list, each item's representations, the search hits and the raw rowids of both
    // tables all go into one list. Any change in any of them then shows up as a difference.
    const ClipboardRepository repository = ClipboardRepository::live(database);
    QStringList seen;
    for (const ClipboardItem &item : repository.recentItems(-1)) {
        seen << item.id().rawIdentifier() + u' ' + item.textContent.value_or(QString());
        repository.forEachRepresentation(item.id(), [&](const QString &uti, QByteArrayView bytes) {
            // Bytes are cut to at most 80 before decoding, which keeps the listed lines short.
            seen << u"  "_qs + uti + u' ' + QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 80)));
        });
    }
    for (const ClipboardItem &item : repository.search(u"words"_qs, 10))
        seen << u"found "_qs + item.id().rawIdentifier();
    // Rowids are listed too, since the full-text index refers to items by rowid.
    seen << database->read([](Connection &db) {
        QStringList rowids;
        for (const char *table : {"clipboardItems", "itemRepresentations"}) {
            for (const Row &row :
                 db.query(std::string_view(std::string("SELECT rowid, id FROM \"") + table + "\" ORDER BY rowid")))
                rowids << QString::number(row.integer(0)) + u'=' + row.text(1);
        }
        return rowids;
    });
    return seen;
}

} // namespace

// Makes an older-style store with free-page return turned off and many pages left free. It then
// opens the store twice as the live store. On the first start, the rewrite to incremental
// auto-vacuum must wait until long upkeep is allowed, happen once and log once. Everything
// readable must stay identical, and the file must shrink by more than the deleted item.
TEST_F(LiveStoreTest, anOlderStoreIsRewrittenOnceToGiveBackItsFreePagesKeepingEverything)
{
    // A store as Quorin made it before: pages left free by a deleted copy,
    // among items and file lists copied before and after it.
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    {
        DatabaseConfiguration before = AppDatabase::configuration();
        // Turned off so that this store keeps its free pages, as an older store would.
        before.givesBackFreePages = false;
        const auto older = DatabasePool::open(storePath(), before);
        AppDatabase::migrator().migrate(*older);
        const ClipboardRepository repository = ClipboardRepository::live(older);
        using quorin::testing::at;
        QList<RawRepresentation> files;
        // Because 7 and 3000 share no factor, i*7%3000 visits every number from 0 to 2999 once,
        // out of order. For example, i=1 gives 7 and i=429 gives 3003%3000=3.
        for (int i = 0; i < 3000; ++i)
            files.append(
                {QString(PasteboardTypeID::fileURL), "file:///home/someone/" + QByteArray::number(i * 7 % 3000)});
        repository.upsertByHash(quorin::testing::plainText(u"first words"_qs), std::nullopt, at(0));
        repository.upsertByHash(quorin::testing::captured(files.mid(0, 1500)), std::nullopt, at(1));
        // 4<<20 is 4,194,304 characters. Deleting this item below leaves the free pages the test
        // needs.
        const ClipboardRepository::ItemID large =
            repository.upsertByHash(quorin::testing::plainText(QString(u'x').repeated(4 << 20)), std::nullopt, at(2));
        repository.upsertByHash(quorin::testing::captured(files), std::nullopt, at(3));
        repository.upsertByHash(quorin::testing::plainText(u"last words"_qs), std::nullopt, at(4));
        repository.deleteItem(large);
        ASSERT_GT(older->read([](Connection &db) {
            return db.query("PRAGMA freelist_count").first([](const Row &row) { return row.integer(0); }).value_or(0);
        }),
                  1000);
    }
    // Reads with free-page return off, so taking the baseline does not itself rewrite the file.
    const auto stored = [&] {
        DatabaseConfiguration asItIs = AppDatabase::configuration();
        asItIs.givesBackFreePages = false;
        return everythingRead(DatabasePool::open(storePath(), asItIs));
    };
    const QStringList expected = stored();
    const qint64 sizeBefore = QFileInfo(storePath()).size();

    // Start 1 finds the older store. Start 2 finds the one that start 1 already rewrote.
    for (const int start : {1, 2}) {
        SCOPED_TRACE(start);
        const quorin::testing::LogCapture log(lcDatabase());
        // The live store is expected to be a pool, which has the waiting and upkeep calls used
        // below.
        const auto database = std::dynamic_pointer_cast<DatabasePool>(AppDatabase::appDatabase(false));
        ASSERT_TRUE(database);
        const auto pragmas = [&] {
            return database->read([](Connection &db) {
                const auto value = [&](const char *sql) {
                    return db.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(-1);
                };
                return std::pair(value("PRAGMA auto_vacuum"), value("PRAGMA freelist_count"));
            });
        };
        // While the program starts (its writes on the GUI thread), nothing
        // rewrites the file: a write then would wait for all of it.
        database->waitUntilSpaceGivenBack();
        // Before long upkeep is allowed, the first start has not rewritten anything, so
        // auto-vacuum is still 0. The second start finds 2, left by the first.
        EXPECT_EQ(pragmas().first, start == 1 ? 0 : 2) << "rewritten before the start's writes were done";
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();

        database->allowLongUpkeep();
        database->waitUntilSpaceGivenBack();
        // Only the first start logs, once, for its rewrite.
        EXPECT_EQ(log.messages().size(), start == 1 ? 1 : 0) << log.messages().join(u'\n').toStdString();
        const auto [mode, freePages] = pragmas();
        EXPECT_EQ(mode, 2) << "incremental";
        EXPECT_EQ(freePages, 0);
        // The file must have shrunk by more than 4 MiB, that is qint64(4)<<20 = 4,194,304 bytes.
        EXPECT_LT(QFileInfo(storePath()).size(), sizeBefore - (qint64(4) << 20));
        EXPECT_EQ(everythingRead(database), expected);
        // A thorough check of the full-text index after the rewrite is expected to return false.
        EXPECT_FALSE(AppDatabase::mendFullTextIndex(*database, AppDatabase::FullTextCheck::thorough));
    }
}
