#include "Database/DatabasePool.h"
#include "Database/DatabaseError.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace quorin;

namespace {

qint64 integer(Connection &db, const char *sql)
{
    return db.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(-1);
}

// How much of the file at `path` this process's memory maps hold resident.
qint64 residentMappedBytes(const QString &path)
{
    QFile maps(u"/proc/self/smaps"_qs);
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QFile::encodeName(path);
    qint64 kib = 0;
    bool ofFile = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        // A mapping's line (its addresses, ..., its file), then its figures ("Rss: 12 kB").
        if (!fields[0].endsWith(':'))
            ofFile = line.endsWith(name);
        else if (ofFile && fields[0] == "Rss:")
            kib += fields[1].toLongLong();
    }
    return kib * 1024;
}

class DatabasePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        pool = DatabasePool::open(folder.filePath(u"pool.sqlite"_qs));
        pool->write([](Connection &db) { db.executeScript("CREATE TABLE t (n INTEGER NOT NULL)"); });
    }

    qint64 count()
    {
        return pool->read([](Connection &db) { return integer(db, "SELECT count(*) FROM t"); });
    }

    QTemporaryDir folder;
    std::shared_ptr<DatabasePool> pool;
};

} // namespace

TEST_F(DatabasePoolTest, writerAndReadersAreConfigured)
{
    const auto settings = [](Connection &db) {
        return std::array<QString, 4>{
            db.query("PRAGMA journal_mode").first([](const Row &row) { return row.text(0); }).value_or(QString()),
            QString::number(integer(db, "PRAGMA synchronous")), QString::number(integer(db, "PRAGMA foreign_keys")),
            QString::number(
                db.query("SELECT length(uuid())").first([](const Row &row) { return row.integer(0); }).value_or(0))};
    };
    const std::array<QString, 4> expected{u"wal"_qs, u"1"_qs, u"1"_qs, u"36"_qs};
    EXPECT_EQ(pool->write(settings), expected);
    EXPECT_EQ(pool->read(settings), expected);
}

TEST_F(DatabasePoolTest, everyConnectionMapsTheFileAsConfiguredAndNoneByDefault)
{
    const auto mapSize = [](Connection &db) { return integer(db, "PRAGMA mmap_size"); };
    EXPECT_EQ(pool->write(mapSize), 0);
    EXPECT_EQ(pool->read(mapSize), 0);

    DatabaseConfiguration mapped;
    mapped.memoryMapSize = std::int64_t(64) << 20;
    const auto mappedPool = DatabasePool::open(folder.filePath(u"mapped.sqlite"_qs), mapped);
    EXPECT_EQ(mappedPool->write(mapSize), mapped.memoryMapSize);
    EXPECT_EQ(mappedPool->read(mapSize), mapped.memoryMapSize);
}

TEST_F(DatabasePoolTest, droppingTheMappedPagesGivesBackWhatAReadBroughtIn)
{
    DatabaseConfiguration mapped;
    mapped.memoryMapSize = std::int64_t(64) << 20;
    const QString path = folder.filePath(u"mapped.sqlite"_qs);
    DatabasePool::open(path, mapped)->write([](Connection &db) {
        db.executeScript("CREATE TABLE b (data BLOB NOT NULL)");
        db.executeScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                         "INSERT INTO b SELECT randomblob(2000) FROM n");
    }); // closed: the rows are in the file, where the map reads them
    const auto pool = DatabasePool::open(path, mapped);
    pool->read([&](Connection &db) {
        qint64 read = 0;
        for (Cursor rows = db.query("SELECT data FROM b"); rows.next();)
            read += rows.row().bytesView(0).size();
        EXPECT_EQ(read, 8'000'000);
        EXPECT_GT(residentMappedBytes(path), 4 << 20);
        db.dropMappedPages();
        EXPECT_LT(residentMappedBytes(path), 1 << 20);
        EXPECT_EQ(integer(db, "PRAGMA mmap_size"), mapped.memoryMapSize) << "mapped again";
    });
}

TEST_F(DatabasePoolTest, writeCommitsOnReturnAndRollsBackOnThrow)
{
    EXPECT_EQ(pool->write([](Connection &db) { return db.execute("INSERT INTO t VALUES (1)"); }), 1);
    struct Failure {};
    EXPECT_THROW(pool->write([](Connection &db) {
        db.execute("INSERT INTO t VALUES (2)");
        throw Failure();
    }),
                 Failure);
    // A statement error rolls back the statements before it too.
    EXPECT_THROW(pool->write([](Connection &db) {
        db.execute("INSERT INTO t VALUES (3)");
        db.execute("INSERT INTO t VALUES (NULL)");
    }),
                 DatabaseError);
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabasePoolTest, theWriteAheadLogDoesNotKeepTheSizeOfTheLargestWrite)
{
    // One large write (a large copy), deleted again, then the small writes of
    // ordinary use: the log on disk goes back to its ordinary size, and the
    // store keeps what it holds.
    pool->write([](Connection &db) { db.executeScript("CREATE TABLE blobs (data BLOB NOT NULL)"); });
    pool->write([](Connection &db) { db.execute("INSERT INTO blobs VALUES (zeroblob(?))", qint64(24) << 20); });
    pool->write([](Connection &db) { db.executeScript("DELETE FROM blobs"); });
    for (int n = 0; n < 3; ++n)
        pool->write([n](Connection &db) { db.execute("INSERT INTO t VALUES (?)", qint64(n)); });
    const qint64 walBytes = QFileInfo(folder.filePath(u"pool.sqlite-wal"_qs)).size();
    EXPECT_LE(walBytes, DatabaseConfiguration().writeAheadLogSizeLimit);
    EXPECT_EQ(count(), 3);
}

TEST_F(DatabasePoolTest, misuseFailsInsteadOfWritingOrHanging)
{
    // A read is read-only.
    EXPECT_THROW(pool->read([](Connection &db) { db.execute("INSERT INTO t VALUES (1)"); }), DatabaseError);
    // A write inside a write of the same pool could never start.
    EXPECT_THROW(pool->write([this](Connection &) { pool->write([](Connection &) {}); }), DatabaseError);
    // A read inside a write is fine and sees the last commit.
    pool->write([this](Connection &db) {
        db.execute("INSERT INTO t VALUES (1)");
        EXPECT_EQ(count(), 0);
    });
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabasePoolTest, readsDoNotWaitForTheWriter)
{
    std::latch inserted(1);
    std::latch readDone(1);
    std::thread writer([&] {
        pool->write([&](Connection &db) {
            db.execute("INSERT INTO t VALUES (1)");
            inserted.count_down();
            readDone.wait(); // keep the transaction open until the read is over
        });
    });
    inserted.wait();
    // Were reads queued behind the writer, this would never return.
    EXPECT_EQ(count(), 0);
    readDone.count_down();
    writer.join();
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabasePoolTest, readersQueryWithoutErrorWhileOneThreadWrites)
{
    constexpr int rows = 10000;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        try {
            for (int n = 1; n <= rows; ++n)
                pool->write([n](Connection &db) { db.execute("INSERT INTO t VALUES (?)", n); });
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
        writing = false;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            qint64 last = 0;
            do {
                try {
                    // One read sees one snapshot: count and maximum agree,
                    // and time only moves forward.
                    const auto [seen, top] = pool->read([](Connection &db) {
                        return std::pair(integer(db, "SELECT count(*) FROM t"),
                                         integer(db, "SELECT coalesce(max(n), 0) FROM t"));
                    });
                    if (seen != top || seen < last)
                        ++failures;
                    last = seen;
                } catch (const std::exception &error) {
                    ++failures;
                    ADD_FAILURE() << error.what();
                }
            } while (writing);
        });
    }
    writer.join();
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(), rows);
}

TEST(DatabasePool, temporaryDatabaseIsRemovedWhenClosed)
{
    QTemporaryDir folder;
    auto pool = DatabasePool::openTemporary(folder.path());
    const QString path = pool->path();
    EXPECT_TRUE(path.endsWith(u".db"_qs));
    // A reader of a database nobody has written yet.
    EXPECT_EQ(pool->read([](Connection &db) { return integer(db, "SELECT count(*) FROM sqlite_master"); }), 0);
    pool->write([](Connection &db) { db.executeScript("CREATE TABLE t (x)"); });
    EXPECT_TRUE(QFile::exists(path));
    pool.reset();
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}
