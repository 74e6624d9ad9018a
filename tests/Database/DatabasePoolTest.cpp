#include "Database/DatabasePool.h"
#include "Database/DatabaseError.h"

#include "support/QtPrinters.h"
#include "support/ResidentMappedBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace quorin;
using quorin::testing::residentMappedBytes;

namespace {

qint64 integer(Connection &db, const char *sql)
{
    return db.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(-1);
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size(); // 0 when missing
}

// A file system of `bytes` at `folder` while it lasts (tmpfs): a small disk
// that a write can fill. Mounting takes root; elsewhere nothing is mounted.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = ::mount("quorin-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Every row of table `r` with its rowid, in rowid order.
std::vector<std::pair<qint64, QByteArray>> rowsOf(DatabaseWriter &database)
{
    return database.read([](Connection &db) {
        std::vector<std::pair<qint64, QByteArray>> rows;
        for (Cursor cursor = db.query("SELECT rowid, k || ':' || hex(data) FROM r ORDER BY rowid"); cursor.next();)
            rows.emplace_back(cursor.row().integer(0), cursor.row().bytesView(1).toByteArray());
        return rows;
    });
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

// Another program reads the history while Quorin writes (the sqlite3 tool,
// a backup): what Quorin writes after that read is where every reader finds
// it, also when a write's room check looks for a hole at the file's end.
TEST_F(DatabasePoolTest, aReadByAnotherProgramLeavesLaterWritesWhereEveryReaderFindsThem)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_qs);
    if (sqlite.isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    const QString path = folder.filePath(u"pool.sqlite"_qs);
    const auto countElsewhere = [&] {
        QProcess tool;
        tool.start(sqlite, {u"-cmd"_qs, u".timeout 5000"_qs, path, u"SELECT count(*) FROM t"_qs});
        EXPECT_TRUE(tool.waitForFinished(30000));
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    for (const bool holeAtTheEnd : {false, true}) {
        SCOPED_TRACE(holeAtTheEnd ? "a hole at the file's end" : "no hole");
        const qint64 before = count();
        if (holeAtTheEnd) {
            // Longer than its pages by a hole (by the path: a descriptor of
            // the file opened and closed here would be a test of its own).
            const QByteArray name = QFile::encodeName(path);
            struct stat file {};
            ASSERT_EQ(::stat(name.constData(), &file), 0);
            ASSERT_EQ(::truncate(name.constData(), file.st_size + (off_t(1) << 20)), 0);
        }
        pool->write([](Connection &db) { db.execute("INSERT INTO t VALUES (1)"); });
        EXPECT_EQ(countElsewhere(), QString::number(before + 1));
        pool->write([](Connection &db) { db.execute("INSERT INTO t VALUES (2)"); });
        EXPECT_TRUE(QFileInfo::exists(path + u"-wal"_qs));
        EXPECT_EQ(countElsewhere(), QString::number(before + 2));
        EXPECT_EQ(count(), before + 2);
    }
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

TEST_F(DatabasePoolTest, deletionsGiveTheirPagesAndTheirLogBackKeepingEveryOtherRow)
{
    DatabaseConfiguration givingBack;
    givingBack.givesBackFreePages = true;
    givingBack.freePagesKept = 16;
    givingBack.freePagesPerStep = 64;
    // 10 MB of rows copied last (their free pages end the file) or first
    // (the rows after them move down into their pages), deleted in one
    // statement; or all of them (a cleared history).
    struct Case {
        const char *name;
        QStringList order;
        bool all;
    };
    const Case cases[] = {
        {"newest", {u"kept"_qs, u"large"_qs}, false},
        {"oldest", {u"large"_qs, u"kept"_qs}, false},
        {"between", {u"kept"_qs, u"large"_qs, u"kept"_qs}, false},
        {"all", {u"kept"_qs, u"large"_qs}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + u".sqlite"_qs);
        const auto database = DatabasePool::open(path, givingBack);
        database->write([](Connection &db) {
            db.executeScript("CREATE TABLE r (k TEXT NOT NULL, data BLOB NOT NULL); CREATE INDEX r_k ON r (k)");
        });
        for (const QString &k : c.order) {
            database->write([&](Connection &db) {
                db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO r SELECT ?, randomblob(500) FROM n",
                           qint64(k == u"large"_qs ? 20000 : 1000), k);
            });
        }
        std::vector<std::pair<qint64, QByteArray>> kept = rowsOf(*database);
        std::erase_if(kept, [&](const auto &row) { return c.all || row.second.startsWith("large:"); });
        database->write(
            [&](Connection &db) { db.executeScript(c.all ? "DELETE FROM r" : "DELETE FROM r WHERE k = 'large'"); });
        database->waitUntilSpaceGivenBack();

        const auto [freePages, pages, pageBytes] = database->write([](Connection &db) {
            return std::tuple(integer(db, "PRAGMA freelist_count"), integer(db, "PRAGMA page_count"),
                              integer(db, "PRAGMA page_size"));
        });
        EXPECT_EQ(freePages, 0);
        EXPECT_LT(pages * pageBytes, qint64(3) << 20) << "10 MB deleted, at most 2 MB kept";
        EXPECT_EQ(fileBytes(path + u"-wal"_qs), 0);
        EXPECT_EQ(rowsOf(*database), kept);
        EXPECT_EQ(database->read([](Connection &db) {
            return db.query("PRAGMA integrity_check").first([](const Row &row) { return row.text(0); });
        }),
                  u"ok"_qs);
    }
}

TEST_F(DatabasePoolTest, theLogOfADeletionAReaderKeptIsGivenBackOnceTheReaderEndsWithoutAnotherWrite)
{
    DatabaseConfiguration givingBack;
    givingBack.givesBackFreePages = true;
    givingBack.freePagesKept = 16;
    givingBack.freePagesPerStep = 64;
    const QString path = folder.filePath(u"kept.sqlite"_qs);
    const auto database = DatabasePool::open(path, givingBack);
    database->write([](Connection &db) {
        db.executeScript("CREATE TABLE r (k TEXT NOT NULL, data BLOB NOT NULL)");
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                   "INSERT INTO r SELECT 'large', randomblob(500) FROM n");
        db.execute("INSERT INTO r VALUES ('kept', x'01')");
    });
    database->waitUntilSpaceGivenBack();

    // A read of the state before the deletion, under way throughout it and
    // the giving back that follows.
    std::latch reading(1);
    std::latch released(1);
    std::thread reader([&] {
        database->read([&](Connection &db) {
            EXPECT_EQ(integer(db, "SELECT count(*) FROM r"), 20001);
            reading.count_down();
            released.wait();
        });
    });
    reading.wait();
    database->write([](Connection &db) { db.executeScript("DELETE FROM r WHERE k = 'large'"); });
    database->waitUntilSpaceGivenBack();
    const qint64 logLimit = givingBack.writeAheadLogSizeLimit;
    EXPECT_GT(fileBytes(path + u"-wal"_qs), logLimit) << "the read kept the deletion's log";

    released.count_down();
    reader.join();
    database->waitUntilSpaceGivenBack();
    EXPECT_EQ(fileBytes(path + u"-wal"_qs), 0);
    EXPECT_LT(fileBytes(path), qint64(1) << 20) << "10 MB deleted, one row kept";
    EXPECT_EQ(database->read([](Connection &db) { return integer(db, "SELECT count(*) FROM r"); }), 1);
}

TEST(DatabasePool, aWriteTheDiskCannotHoldFailsAndLeavesNoLogBehind)
{
    // On a 24 MB disk, after one write: writes larger than the disk has
    // left (twice, the second as large, then larger than the disk), and one
    // that fits the log but not the file its pages are then copied into.
    struct Case {
        const char *name;
        qint64 first;
        std::vector<qint64> failing;
    };
    const Case cases[] = {
        {"larger than the disk has left", 8, {16, 16, 40}},
        {"the log fits, the file does not", 4, {11}},
    };
    const qint64 logLimit = DatabaseConfiguration().writeAheadLogSizeLimit;
    const auto insertBlob = [](qint64 megabytes) {
        return
            [megabytes](Connection &db) { db.execute("INSERT INTO r VALUES ('blob', zeroblob(?))", megabytes << 20); };
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const SmallDisk disk(folder.path(), qint64(24) << 20);
        if (!disk.mounted())
            GTEST_SKIP() << "a small disk cannot be mounted here (mounting takes root)";
        const QString path = folder.filePath(u"pool.sqlite"_qs);
        {
            const auto pool = DatabasePool::open(path);
            pool->write(
                [](Connection &db) { db.executeScript("CREATE TABLE r (k TEXT NOT NULL, data BLOB NOT NULL)"); });
            pool->write(insertBlob(c.first));
            for (const qint64 megabytes : c.failing) {
                SCOPED_TRACE(megabytes);
                try {
                    pool->write(insertBlob(megabytes));
                    ADD_FAILURE() << "the write was kept";
                } catch (const DatabaseError &error) {
                    EXPECT_EQ(error.resultCode(), SQLITE_FULL) << error.what();
                    EXPECT_TRUE(error.description().contains(u"database or disk is full"_qs))
                        << "the capture tells the disk is full by it";
                }
                EXPECT_LE(fileBytes(path + u"-wal"_qs), logLimit);
            }
            // The space the failed writes took is there for the next.
            pool->write(insertBlob(1));
        }
        // After a restart too.
        const auto pool = DatabasePool::open(path);
        pool->write(insertBlob(1));
        EXPECT_EQ(pool->read([](Connection &db) { return integer(db, "SELECT count(*) FROM r"); }), 3);
    }
}

TEST(DatabasePool, aFileInFewerBlocksThanItsSizeIsNotRefusedAWriteThatFits)
{
    // A history of 40 MB, nearly all zeros, copied onto a 24 MB disk with
    // its zeros left out: 40 MB long in a few MB of blocks, as a file system
    // that compresses stores it.
    QTemporaryDir made;
    ASSERT_TRUE(made.isValid());
    const QString original = made.filePath(u"made.sqlite"_qs);
    {
        const auto db = Connection::open(original, Connection::Access::readWrite, DatabaseConfiguration());
        db->executeScript("PRAGMA page_size = 65536");
        db->executeScript("CREATE TABLE r (k TEXT NOT NULL, data BLOB NOT NULL)");
        db->execute("INSERT INTO r VALUES ('zeros', zeroblob(?))", qint64(40) << 20);
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SmallDisk disk(folder.path(), qint64(24) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk cannot be mounted here (mounting takes root)";
    const QString path = folder.filePath(u"pool.sqlite"_qs);
    {
        QFile from(original);
        QFile to(path);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        ASSERT_TRUE(to.open(QIODevice::WriteOnly));
        ASSERT_TRUE(to.resize(from.size()));
        const QByteArray zeros(4096, '\0');
        for (qint64 offset = 0; offset < from.size(); offset += zeros.size()) {
            const QByteArray block = from.read(zeros.size());
            if (block != zeros.left(block.size())) {
                ASSERT_TRUE(to.seek(offset));
                ASSERT_EQ(to.write(block), block.size());
            }
        }
    }
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
    ASSERT_LT(qint64(file.st_blocks) * 512 * 4, qint64(file.st_size));

    {
        const auto pool = DatabasePool::open(path);
        // 1 MB more fits; 14 MB more do not (in the log and then in the file),
        // and are refused still.
        pool->write(
            [](Connection &db) { db.execute("INSERT INTO r VALUES ('fits', randomblob(?))", qint64(1) << 20); });
        try {
            pool->write([](Connection &db) {
                db.execute("INSERT INTO r VALUES ('too large', randomblob(?))", qint64(14) << 20);
            });
            ADD_FAILURE() << "the write was kept";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.resultCode(), SQLITE_FULL) << error.what();
        }
    }
    const auto pool = DatabasePool::open(path);
    pool->write([](Connection &db) { db.execute("INSERT INTO r VALUES ('after a restart', randomblob(1000))"); });
    EXPECT_EQ(pool->read([](Connection &db) {
        return db.query("SELECT group_concat(k, ', ') FROM r").first([](const Row &row) { return row.text(0); });
    }),
              u"zeros, fits, after a restart"_qs);
}
