#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace quorin;

namespace {

enum class Kind { pool, queue };

void PrintTo(Kind kind, std::ostream *out)
{
    *out << (kind == Kind::pool ? "pool" : "queue");
}

// A trigger on the writer records the tag of every write that inserts.
class WriteTagTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::pool)
            db = DatabasePool::open(folder.filePath(u"tagged.sqlite"_qs));
        else
            db = DatabaseQueue::inMemory();
        db->write([](Connection &c) {
            c.executeScript(R"(
                CREATE TABLE t (n INTEGER);
                CREATE TABLE seen (n INTEGER, tag TEXT);
                CREATE TRIGGER t_insert AFTER INSERT ON t BEGIN
                  INSERT INTO seen VALUES (new.n, quorin_write_tag());
                END;
            )");
        });
    }

    std::vector<std::pair<qint64, QString>> seen()
    {
        return db->read([](Connection &c) {
            std::vector<std::pair<qint64, QString>> rows;
            for (const Row &row : c.query("SELECT n, coalesce(tag, '<null>') FROM seen ORDER BY rowid"))
                rows.emplace_back(row.integer(0), row.text(1));
            return rows;
        });
    }

    QTemporaryDir folder;
    std::shared_ptr<DatabaseWriter> db;
};

} // namespace

TEST_P(WriteTagTest, triggersSeeTheTagOfTheirWriteOnly)
{
    struct Failure {};
    db->write([](Connection &c) { c.execute("INSERT INTO t VALUES (1)"); });
    EXPECT_EQ(db->write(u"retention"_qs,
                        [](Connection &c) {
                            c.execute("INSERT INTO t VALUES (2)");
                            return c.query("SELECT quorin_write_tag()").first([](const Row &r) { return r.text(0); });
                        }),
              u"retention"_qs);
    EXPECT_THROW(db->write(u"sync"_qs,
                           [](Connection &c) {
                               c.execute("INSERT INTO t VALUES (3)"); // rolled back
                               throw Failure();
                           }),
                 Failure);
    db->write([](Connection &c) { c.execute("INSERT INTO t VALUES (4)"); });
    db->writeWithoutTransaction([](Connection &c) { c.execute("INSERT INTO t VALUES (5)"); });
    EXPECT_EQ(seen(), (std::vector<std::pair<qint64, QString>>{
                          {1, u"<null>"_qs}, {2, u"retention"_qs}, {4, u"<null>"_qs}, {5, u"<null>"_qs}}));
    EXPECT_TRUE(
        db->read([](Connection &c) {
              return c.query("SELECT quorin_write_tag() IS NULL").first([](const Row &r) { return r.integer(0) == 1; });
          }).value_or(false));
}

TEST_P(WriteTagTest, definedFunctionsAnswerEveryCall)
{
    qint64 calls = 0;
    db->writeWithoutTransaction(
        [&](Connection &c) { c.defineFunction("next_number", [&calls]() -> DatabaseValue { return ++calls; }); });
    const auto numbers = db->write([](Connection &c) {
        c.execute("INSERT INTO t SELECT next_number() FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)");
        return *c.query("SELECT group_concat(n) FROM t").first([](const Row &r) { return r.text(0); });
    });
    EXPECT_EQ(numbers, u"1,2,3"_qs);
    // Defined anew, the function answers with its new body.
    db->writeWithoutTransaction(
        [](Connection &c) { c.defineFunction("next_number", []() -> DatabaseValue { return u"text"_qs; }); });
    EXPECT_EQ(db->write([](Connection &c) {
        return *c.query("SELECT next_number()").first([](const Row &r) { return r.text(0); });
    }),
              u"text"_qs);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteTagTest, ::testing::Values(Kind::pool, Kind::queue),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return std::string(info.param == Kind::pool ? "pool" : "queue");
                         });
