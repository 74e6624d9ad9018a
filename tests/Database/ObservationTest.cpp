/*
 * Runs one set of observation tests against both writer kinds, a file-backed pool and an in-memory
 * queue, through the shared DatabaseWriter interface. SetUp builds a parent and child schema with
 * a cascading foreign key, plus two unrelated tables. Each test registers a callback on table
 * names with observe(), changes rows through write or writeWithoutTransaction, and then checks how
 * often the callback ran and what it saw. The returned ObservationHandle decides how long an
 * observation lasts: cancelling it or dropping its last copy ends it.
 */
#include "Database/DatabaseError.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <latch>
#include <thread>

using namespace quorin;

namespace {

enum class Kind { pool, queue };

// gtest finds this PrintTo through argument lookup, so failure messages show the kind as a word.
void PrintTo(Kind kind, std::ostream *out)
{
    *out << (kind == Kind::pool ? "pool" : "queue");
}

class ObservationTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // Only the pool uses the temporary folder; the queue lives in memory.
        if (GetParam() == Kind::pool)
            db = DatabasePool::open(folder.filePath(u"observed.sqlite"_qs));
        else
            db = DatabaseQueue::inMemory();
        // Parents 1 and 2 exist so child inserts naming them pass the foreign key, while 99 fails
        // it; plain gets two rows so its DELETE changes something.
        db->write([](Connection &c) {
            c.executeScript(R"(
                CREATE TABLE parent (id INTEGER PRIMARY KEY);
                CREATE TABLE child (id INTEGER PRIMARY KEY,
                                    parentID INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);
                CREATE TABLE other (x);
                CREATE TABLE plain (x);
                INSERT INTO parent VALUES (1), (2);
                INSERT INTO plain VALUES (1), (2);
            )");
        });
    }

    qint64 children()
    {
        return db->read([](Connection &c) {
            // count(*) always yields one row, so dereferencing the optional is sound.
            return *c.query("SELECT count(*) FROM child").first([](const Row &row) { return row.integer(0); });
        });
    }

    QTemporaryDir folder;
    std::shared_ptr<DatabaseWriter> db;
};

} // namespace

TEST_P(ObservationTest, calledOnceAfterEachCommitThatChangesAnObservedTable)
{
    std::atomic<int> calls{0};
    // The name is given as "Child" although the table is child, and the cases below still count
    // calls, so matching ignores case.
    const ObservationHandle handle = db->observe({u"Child"_qs, u"plain"_qs}, [&] { ++calls; });

    struct Case {
        const char *name;
        std::function<void()> change;
        int expectedCalls;
    };
    // The cases share one database and run in order: the first leaves child rows 1 and 2 under
    // parent 1 and row 3 under parent 2, the cascade removes row 3, and the unfiltered delete
    // empties the rest, which is why children() ends at 0.
    const Case cases[] = {
        {"three inserts in one transaction",
         [&] { db->write([](Connection &c) { c.executeScript("INSERT INTO child VALUES (1, 1), (2, 1), (3, 2)"); }); },
         1},
        {"another table only", [&] { db->write([](Connection &c) { c.execute("INSERT INTO other VALUES (1)"); }); }, 0},
        {"rolled back",
         [&] {
             EXPECT_THROW(db->write([](Connection &c) {
                 c.execute("INSERT INTO child VALUES (4, 1)");
                 c.execute("INSERT INTO child VALUES (5, 99)"); // no such parent
             }),
                          DatabaseError);
         },
         0},
        {"two commits outside a write transaction",
         [&] {
             // Without a surrounding transaction each UPDATE commits on its own, hence two calls.
             db->writeWithoutTransaction([](Connection &c) {
                 c.execute("UPDATE child SET parentID = 2 WHERE id = 1");
                 c.execute("UPDATE child SET parentID = 1 WHERE id = 1");
             });
         },
         2},
        {"cascade from the parent table",
         [&] { db->write([](Connection &c) { c.execute("DELETE FROM parent WHERE id = 2"); }); }, 1},
        {"delete without WHERE", [&] { db->write([](Connection &c) { c.execute("DELETE FROM child"); }); }, 1},
        // No trigger or foreign key: SQLite would empty it in one go.
        {"delete without WHERE on a plain table",
         [&] { db->write([](Connection &c) { c.execute("DELETE FROM plain"); }); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so each case counts only its own calls.
        calls = 0;
        c.change();
        EXPECT_EQ(calls, c.expectedCalls);
    }
    EXPECT_EQ(children(), 0);
}

TEST_P(ObservationTest, observerMayReadAndWriteTheDatabase)
{
    std::vector<qint64> seen;
    const ObservationHandle handle = db->observe({u"child"_qs}, [&] {
        // The first call sees 1; its own write commits again and calls the observer a second time,
        // which sees 2, and the size check stops a third.
        seen.push_back(children()); // sees the commit that called it
        if (seen.size() == 1)       // and writes to the table it observes
            db->write([](Connection &c) { c.execute("INSERT INTO child VALUES (2, 1)"); });
    });
    db->write([](Connection &c) { c.execute("INSERT INTO child VALUES (1, 1)"); });
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2}));
}

TEST_P(ObservationTest, cancellingOrReleasingTheHandleEndsTheObservation)
{
    const auto insert = [this](int id) {
        db->write([id](Connection &c) { c.execute("INSERT INTO child VALUES (?, 1)", id); });
    };
    int calls = 0;
    ObservationHandle first = db->observe({u"child"_qs}, [&] { ++calls; });
    {
        // Calls still reaches 1 below, so destroying one copy leaves the shared observation
        // running.
        const ObservationHandle copy = first;
    } // one copy gone, the other still observes
    insert(1);
    EXPECT_EQ(calls, 1);
    first.cancel();
    insert(2);
    EXPECT_EQ(calls, 1);

    // The optional lets the last handle be destroyed before the insert.
    std::optional<ObservationHandle> released = db->observe({u"child"_qs}, [&] { ++calls; });
    released.reset();
    insert(3);
    EXPECT_EQ(calls, 1);

    ObservationHandle self;
    // Assigned after declaration so the lambda can reach the handle through its reference capture;
    // only insert 4 is counted, so a cancel made inside its own call stops the later ones.
    self = db->observe({u"child"_qs}, [&] {
        ++calls;
        self.cancel(); // from inside its own call
    });
    insert(4);
    insert(5);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(self.isActive());
}

TEST_P(ObservationTest, cancelOnAnotherThreadWaitsForTheRunningCall)
{
    std::latch entered(1);
    std::atomic<bool> cancelling{false};
    std::atomic<bool> cancelReturned{false};
    std::atomic<bool> returnedDuringCall{false};
    std::atomic<int> calls{0};
    // The callback holds the writer thread while the main thread cancels; had cancel returned
    // early, cancelReturned would be set before the callback's loop ends and returnedDuringCall
    // would record it.
    ObservationHandle handle = db->observe({u"child"_qs}, [&] {
        if (++calls > 1)
            return;
        entered.count_down();
        while (!cancelling)
            std::this_thread::yield();
        // Give a cancel that does not wait every chance to return now.
        for (int i = 0; i < 10000 && !cancelReturned; ++i)
            std::this_thread::yield();
        returnedDuringCall = cancelReturned.load();
    });
    std::thread writer([this] { db->write([](Connection &c) { c.execute("INSERT INTO child VALUES (1, 1)"); }); });
    entered.wait();
    cancelling = true;
    handle.cancel();
    cancelReturned = true;
    writer.join();

    EXPECT_FALSE(returnedDuringCall);
    // This second insert checks that the cancel took effect: calls stays at 1.
    db->write([](Connection &c) { c.execute("INSERT INTO child VALUES (2, 1)"); });
    EXPECT_EQ(calls, 1);
}

TEST_P(ObservationTest, schemaStatementsStillWorkOnTheObservedWriter)
{
    // Observation changes how SQLite deletes rows; drops must still drop.
    const ObservationHandle handle = db->observe({u"other"_qs}, [] {});
    // The view and the observed table are both dropped while observed, and the count below
    // confirms that neither is left.
    db->write([](Connection &c) {
        c.executeScript("INSERT INTO other VALUES (1); CREATE VIEW v AS SELECT * FROM other;"
                        "DROP VIEW v; DROP TABLE other");
    });
    const qint64 left = db->read([](Connection &c) {
        return *c.query("SELECT count(*) FROM sqlite_master WHERE name IN ('v', 'other')").first([](const Row &row) {
            return row.integer(0);
        });
    });
    EXPECT_EQ(left, 0);
}

// The name generator suffixes each instance with pool or queue.
INSTANTIATE_TEST_SUITE_P(Writers, ObservationTest, ::testing::Values(Kind::pool, Kind::queue),
                         [](const auto &info) { return info.param == Kind::pool ? "pool" : "queue"; });
