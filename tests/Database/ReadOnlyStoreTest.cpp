#include "Database/DatabaseError.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <map>

using namespace quorin;

namespace {

// Every file of a folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files[file.fileName()] = file.readAll();
    }
    return files;
}

void makeStore(const QString &path, const char *journalMode)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("PRAGMA journal_mode = ") + journalMode
                           + "; CREATE TABLE snippet (pk INTEGER PRIMARY KEY, body TEXT);"
                             "INSERT INTO snippet (body) VALUES ('one'), ('two');";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QStringList bodies(DatabaseWriter &store)
{
    return store.read([](Connection &c) {
        QStringList texts;
        for (const Row &row : c.query("SELECT body FROM snippet ORDER BY pk"))
            texts << row.text(0);
        return texts;
    });
}

DatabaseConfiguration readOnly()
{
    DatabaseConfiguration configuration;
    configuration.readOnly = true;
    return configuration;
}

} // namespace

TEST(ReadOnlyStore, storeAtRestIsReadWithoutTouchingItsFolder)
{
    for (const char *mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir root;
        // Characters that mean something in a URI must still name the file.
        const QString folder = root.filePath(u"Other App #1 ?é%20"_qs);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(u"Store.db"_qs);
        makeStore(path, mode);
        const auto before = snapshot(folder);
        ASSERT_EQ(before.size(), 1u);
        {
            auto store = DatabaseQueue::open(path, readOnly());
            EXPECT_EQ(bodies(*store), (QStringList{u"one"_qs, u"two"_qs}));
            EXPECT_TRUE(store->read([](Connection &c) { return c.query("SELECT uuid()").next(); }));
            EXPECT_THROW(store->write([](Connection &c) { c.execute("DELETE FROM snippet"); }), DatabaseError);
            EXPECT_THROW(store->read([](Connection &c) { c.execute("DELETE FROM snippet"); }), DatabaseError);
        }
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST(ReadOnlyStore, storeInUseIsReadUpToItsLatestCommit)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Live.db"_qs);
    auto owner = DatabasePool::open(path); // keeps its write-ahead log in use
    owner->write([](Connection &c) {
        c.executeScript("CREATE TABLE snippet (pk INTEGER PRIMARY KEY, body TEXT);"
                        "INSERT INTO snippet (body) VALUES ('one'), ('two')");
    });
    const QStringList names = QDir(folder.path()).entryList(QDir::Files);
    auto store = DatabaseQueue::open(path, readOnly());
    EXPECT_EQ(bodies(*store), (QStringList{u"one"_qs, u"two"_qs}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), names);
}

TEST(ReadOnlyStore, copyOfAStoreInUseIsReadWithoutTouchingAnyOfItsFiles)
{
    // A store copied with its log and index while its owner had it open (as
    // when it is brought over from another machine): the rows are in the log.
    QTemporaryDir source;
    QTemporaryDir copy;
    const QString original = source.filePath(u"Store.db"_qs);
    const QString path = copy.filePath(u"Store.db"_qs);
    auto owner = DatabasePool::open(original);
    owner->write([](Connection &c) {
        c.executeScript("CREATE TABLE snippet (pk INTEGER PRIMARY KEY, body TEXT);"
                        "INSERT INTO snippet (body) VALUES ('one'), ('two')");
    });
    for (const QString &suffix : {u""_qs, u"-wal"_qs, u"-shm"_qs})
        ASSERT_TRUE(QFile::copy(original + suffix, path + suffix));
    owner.reset();
    const auto before = snapshot(copy.path());
    ASSERT_EQ(before.size(), 3u);
    {
        auto store = DatabaseQueue::open(path, readOnly());
        EXPECT_EQ(bodies(*store), (QStringList{u"one"_qs, u"two"_qs}));
    }
    const auto after = snapshot(copy.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto &[file, bytes] : before)
        EXPECT_TRUE(after.contains(file) && after.at(file) == bytes) << qPrintable(file) << " changed";
}

TEST(ReadOnlyStore, missingStoreFailsAndIsNotCreated)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Missing.db"_qs);
    EXPECT_THROW(DatabaseQueue::open(path, readOnly()), DatabaseError);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}
