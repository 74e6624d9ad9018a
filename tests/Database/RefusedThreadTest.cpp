#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

using namespace quorin;

namespace {

enum class Kind { pool, queue };

void PrintTo(Kind kind, std::ostream *out)
{
    *out << (kind == Kind::pool ? "pool" : "queue");
}

class RefusedThreadTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::pool)
            db = DatabasePool::open(folder.filePath(u"refused.sqlite"_qs));
        else
            db = DatabaseQueue::inMemory();
        db->write([](Connection &c) { c.executeScript("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);"); });
    }

    qint64 count()
    {
        return db->read([](Connection &c) {
            return *c.query("SELECT count(*) FROM t").first([](const Row &row) { return row.integer(0); });
        });
    }

    void insert()
    {
        db->write([](Connection &c) { c.execute("INSERT INTO t VALUES (2)"); });
    }

    QTemporaryDir folder;
    std::shared_ptr<DatabaseWriter> db;
};

} // namespace

// The thread that must never wait for the writer (the GUI thread) reads
// freely; its writes stop the program at once, whether or not another thread
// holds the writer just then, so that a test run finds every one.
TEST_P(RefusedThreadTest, AWriteOnTheRefusedThreadStopsTheProgramAndReadsAndOtherThreadsGoOn)
{
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "assertions are off in this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    db->refuseWritesOn(std::this_thread::get_id());
    EXPECT_EQ(count(), 1);
    std::thread([&] { insert(); }).join();
    EXPECT_EQ(count(), 2);

    EXPECT_DEATH(insert(), "must never wait for the history's writer");
    EXPECT_DEATH(db->write(u"tag"_qs, [](Connection &c) { c.execute("DELETE FROM t"); }), "must never wait");
    EXPECT_DEATH(db->writeWithoutTransaction([](Connection &c) { c.execute("DELETE FROM t"); }), "must never wait");

    // Another thread refused instead, or none: this one writes again.
    std::thread([&] { db->refuseWritesOn(std::this_thread::get_id()); }).join();
    insert();
    db->refuseWritesOn({});
    insert();
    EXPECT_EQ(count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Writers, RefusedThreadTest, ::testing::Values(Kind::pool, Kind::queue),
                         [](const auto &info) { return info.param == Kind::pool ? "pool" : "queue"; });
