/*
 * Tests the SQLite Connection wrapper. Values bound as DatabaseValue or as native types come back
 * with their storage class, and errors arrive as DatabaseError with the extended code, message and
 * SQL. Cached statements still allow nested queries and open cursors, and columns can be found by
 * name. It also covers the uuid() SQL function, interruption through a watched atomic flag, a
 * limit on value size, and ending the program when a statement outlives its connection.
 */
#include "Database/Connection.h"
#include "Database/DatabaseError.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <atomic>

#include <sqlite3.h>

using namespace quorin;

namespace {

// Each call opens its own in-memory database, so tests share no state.
std::unique_ptr<Connection> memory()
{
    return Connection::open(QStringLiteral(":memory:"), Connection::Access::readWrite, {});
}

// Asks SQLite which storage class it actually stored, so the check covers what was written rather
// than how the wrapper reads it back.
QString storageClass(Connection &db, int rowid)
{
    return *db.query("SELECT typeof(v) FROM t WHERE rowid = ?", rowid).first([](const Row &row) {
        return row.text(0);
    });
}

} // namespace

TEST(Connection, valuesRoundTripWithTheirStorageClass)
{
    struct Case {
        const char *name;
        DatabaseValue value;
        const char *storage;
    };
    // Both ends of the 64-bit range, text with a NUL and bytes with NUL and 0xFF show that nothing
    // is cut short or re-encoded; an empty QByteArray is expected to be stored as a zero-length
    // blob, not NULL.
    const Case cases[] = {
        {"null", std::monostate{}, "null"},
        {"smallest integer", std::numeric_limits<qint64>::min(), "integer"},
        {"largest integer", std::numeric_limits<qint64>::max(), "integer"},
        {"double", 0.1, "real"},
        {"empty text", QString(u""_qs), "text"},
        {"text beyond Latin-1", QStringLiteral(u"h\u00e9llo \U0001F642 \u65e5\u672c"), "text"},
        {"text with a NUL", QString::fromUtf16(u"a\0b", 3), "text"},
        {"empty blob", QByteArray(), "blob"},
        {"bytes with NUL and 0xFF", QByteArray("\x00\xff\x01", 3), "blob"},
    };
    auto db = memory();
    db->executeScript("CREATE TABLE t (v)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("INSERT INTO t (v) VALUES (?)", c.value);
        const int rowid = int(db->lastInsertRowId());
        EXPECT_EQ(storageClass(*db, rowid), QString::fromLatin1(c.storage));
        const DatabaseValue back = *db->query("SELECT v FROM t WHERE rowid = ?", rowid).first([](const Row &row) {
            // Reading back with the accessor that matches the column's type returns the same kind
            // of DatabaseValue that was bound, so the comparison below can be exact.
            switch (row.type(0)) {
            case ColumnType::integer:
                return DatabaseValue(row.integer(0));
            case ColumnType::real:
                return DatabaseValue(row.real(0));
            case ColumnType::text:
                return DatabaseValue(row.text(0));
            case ColumnType::blob:
                return DatabaseValue(row.bytes(0));
            case ColumnType::null:
                break;
            }
            return DatabaseValue();
        });
        EXPECT_EQ(back, c.value);
    }
}

TEST(Connection, bindsNativeAndOptionalArgumentsInOrder)
{
    auto db = memory();
    db->executeScript("CREATE TABLE t (a, b, c, d, e, f)");
    // An empty optional binds NULL, true binds the integer 1, a float binds a real, and both a C
    // string and a QStringView bind text.
    db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", std::optional<int>(), std::optional<QString>(u"x"_qs), true,
                2.5f, "literal", QStringView(u"view"));
    const auto row = db->query("SELECT typeof(a), b, c, d, e, f FROM t").first([](const Row &row) {
        return QStringList{row.text(0), row.text(1), QString::number(row.integer(2)), QString::number(row.real(3)),
                           row.text(4), row.text(5)};
    });
    EXPECT_EQ(*row, (QStringList{u"null"_qs, u"x"_qs, u"1"_qs, u"2.5"_qs, u"literal"_qs, u"view"_qs}));

    // A list of values, as records give them.
    const QList<DatabaseValue> values{qint64(7), QString(u"list"_qs), std::monostate{}, QByteArray("b"), 0.5, 1.0};
    db->executeValues("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", values);
    // Binding just the first two listed values finds the one row inserted from the list.
    EXPECT_EQ(db->queryValues("SELECT count(*) FROM t WHERE a = ? AND b = ?", values.mid(0, 2)).first([](const Row &r) {
        return r.integer(0);
    }),
              1);
    // Five values for six placeholders throw.
    EXPECT_THROW(db->executeValues("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", values.mid(1)), DatabaseError);
}

TEST(Connection, errorsCarrySqliteCodeMessageAndStatement)
{
    auto db = memory();
    db->executeScript("CREATE TABLE t (k TEXT UNIQUE)");
    db->execute("INSERT INTO t VALUES ('a')");

    struct Case {
        const char *name;
        std::function<void()> run;
        int extendedCode;
        const char *message;
    };
    // The two SQLITE_MISUSE cases carry the wrapper's messages about argument count and statement
    // count; execute takes a single statement, while executeScript runs several and reports the
    // one that fails.
    const Case cases[] = {
        {"constraint", [&] { db->execute("INSERT INTO t VALUES (?)", "a"); }, SQLITE_CONSTRAINT_UNIQUE,
         "UNIQUE constraint failed: t.k"},
        {"syntax", [&] { db->execute("SELEC 1"); }, SQLITE_ERROR, "near \"SELEC\": syntax error"},
        {"too few arguments", [&] { db->execute("INSERT INTO t VALUES (?)"); }, SQLITE_MISUSE,
         "wrong number of arguments: 0 given, 1 expected"},
        {"two statements", [&] { db->execute("DELETE FROM t; DROP TABLE t"); }, SQLITE_MISUSE,
         "SQL holds more than one statement"},
        {"script", [&] { db->executeScript("SELECT 1; SELECT missing"); }, SQLITE_ERROR, "no such column: missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.extendedResultCode(), c.extendedCode);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
            EXPECT_FALSE(error.sql().isEmpty());
            // The description must contain the SQL text as well as the message.
            EXPECT_TRUE(error.description().contains(error.sql())) << qPrintable(error.description());
        }
    }
    // Nothing half-done: the table still holds its one row and works.
    EXPECT_EQ(db->query("SELECT count(*) FROM t").first([](const Row &row) { return row.integer(0); }), 1);
}

TEST(Connection, cachedStatementsServeNestedAndRepeatedQueries)
{
    auto db = memory();
    db->executeScript("CREATE TABLE t (n INTEGER)");
    for (int n = 1; n <= 3; ++n)
        db->execute("INSERT INTO t VALUES (?)", n);
    const char *sql = "SELECT n FROM t WHERE n >= ? ORDER BY n";

    // The same SQL again while its first cursor is still open.
    QStringList pairs;
    // Each inner query repeats the SQL while the outer cursor is still reading it, so the two
    // cannot share one statement; n = 2 gives 2 and 3, and n = 3 gives 3.
    for (const Row &outer : db->query(sql, 2)) {
        const qint64 n = outer.integer(0);
        for (const Row &inner : db->query(sql, n))
            pairs << QStringLiteral("%1-%2").arg(n).arg(inner.integer(0));
    }
    EXPECT_EQ(pairs, (QStringList{u"2-2"_qs, u"2-3"_qs, u"3-3"_qs}));

    // Many other statements meanwhile push cached ones out; an open cursor
    // keeps reading.
    Cursor open = db->query(sql, 1);
    ASSERT_TRUE(open.next());
    for (int i = 0; i < 300; ++i)
        db->query(QStringLiteral("SELECT %1").arg(i)).next();
    // Rows 1, 2 and 3 match n >= 1, so the second next() reaches 2 even after 300 other
    // statements.
    ASSERT_TRUE(open.next());
    EXPECT_EQ(open.row().integer(0), 2);

    // A statement that failed is reset and usable again.
    db->executeScript("CREATE TABLE positive (n INTEGER CHECK (n > 0))");
    EXPECT_THROW(db->execute("INSERT INTO positive VALUES (?)", -1), DatabaseError);
    // After the CHECK failure the same SQL runs again, and execute gives 1 for the one row
    // inserted.
    EXPECT_EQ(db->execute("INSERT INTO positive VALUES (?)", 1), 1);
}

TEST(Connection, rowsAreFoundByColumnNameIgnoringCase)
{
    auto db = memory();
    // Names match ignoring case, a missing name gives an empty optional rather than an error, and
    // columnName returns the name as written.
    const auto names = db->query("SELECT 1 AS pk, 'x' AS Name").first([](const Row &row) {
        return std::make_tuple(row.columnIndex(u"PK"), row.columnIndex(u"name"), row.columnIndex(u"missing"),
                               row.columnName(1));
    });
    EXPECT_EQ(std::get<0>(*names), 0);
    EXPECT_EQ(std::get<1>(*names), 1);
    EXPECT_EQ(std::get<2>(*names), std::nullopt);
    EXPECT_EQ(std::get<3>(*names), u"Name"_qs);
}

TEST(Connection, uuidDefaultsAreFreshLowerCaseVersion4)
{
    auto db = memory();
    // NOT NULL ON CONFLICT REPLACE makes an explicit NULL take the column default, which is why
    // the insert below supplies NULL ids to get uuid() values.
    db->executeScript(
        R"(CREATE TABLE u (id TEXT PRIMARY KEY NOT NULL ON CONFLICT REPLACE DEFAULT (uuid()), n INTEGER) STRICT)");
    // One statement, many rows: each evaluation must give a new value.
    db->execute("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 500) "
                "INSERT INTO u (id, n) SELECT NULL, n FROM c");
    // The pattern requires lower case, a 4 in the version position and 8, 9, a or b in the variant
    // position.
    const QRegularExpression form(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_qs);
    QSet<QString> seen;
    for (const Row &row : db->query("SELECT id FROM u")) {
        const QString id = row.text(0);
        EXPECT_TRUE(form.match(id).hasMatch()) << qPrintable(id);
        seen.insert(id);
    }
    // 500 distinct ids show that uuid() is evaluated for each row, not once per statement.
    EXPECT_EQ(seen.size(), 500);
}

TEST(Connection, aRaisedStopInterruptsAStatementThatWouldNeverEnd)
{
    auto db = memory();
    std::atomic<bool> stop = false;
    // Giving the flag's address makes the connection check it while statements run;
    // interruptWhen(nullptr) below stops the watching.
    db->interruptWhen(&stop);
    // Raised from inside the statement, as another thread would while it runs.
    int calls = 0;
    db->defineFunction("raise_stop", [&](const DatabaseValue &) -> DatabaseValue {
        if (++calls == 5000)
            stop = true;
        return qint64(0);
    });
    // The recursion has no end and raise_stop never returns 1, so only the interrupt can stop the
    // statement.
    const char *endless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
                          " SELECT n FROM r WHERE raise_stop(n) = 1";
    try {
        db->query(endless).next();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_INTERRUPT) << qPrintable(error.description());
    }
    // The interrupt may take effect some rows after the flag is raised, hence at least 5000 calls
    // rather than exactly 5000.
    EXPECT_GE(calls, 5000);

    // Lowered, statements run again; without watching, a raised flag is ignored.
    stop = false;
    // Counting 100000 rows shows that once the flag is lowered, the earlier interrupt leaves no
    // lasting effect.
    EXPECT_EQ(db->query("SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r"
                        " WHERE n < 100000) SELECT n FROM r)")
                  .first([](const Row &row) { return row.integer(0); }),
              100000);
    db->interruptWhen(nullptr);
    stop = true;
    EXPECT_EQ(db->query("SELECT 1").first([](const Row &row) { return row.integer(0); }), 1);
}

TEST(Connection, aValueSizeLimitRefusesLargerValuesButNotTheirLength)
{
    auto db = memory();
    // zeroblob(5000) is larger than the limit set next, and x'0102' is smaller.
    db->executeScript("CREATE TABLE t (v BLOB); INSERT INTO t VALUES (zeroblob(5000)), (x'0102')");
    db->limitValueSize(1000);
    // Only the size is read of a larger value.
    EXPECT_EQ(db->query("SELECT sum(length(v)) FROM t").first([](const Row &row) { return row.integer(0); }), 5002);
    EXPECT_EQ(
        db->query("SELECT CASE WHEN length(v) <= 1000 THEN v END FROM t ORDER BY rowid DESC").first([](const Row &row) {
            return row.bytesView(0).toByteArray();
        }),
        QByteArray("\x01\x02"));
    // Reading the stored large value and creating a new one above the limit both fail with
    // SQLITE_TOOBIG.
    for (const char *sql : {"SELECT v FROM t", "SELECT zeroblob(2000)"}) {
        SCOPED_TRACE(sql);
        try {
            db->query(sql).all([](const Row &row) { return row.bytes(0); });
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.resultCode(), SQLITE_TOOBIG) << qPrintable(error.description());
        }
    }
}

// The connection's check of its statements' lifetimes holds in every build,
// assertions on or off: it ends the program instead of freeing what a
// statement still uses.
TEST(ConnectionDeathTest, AStatementOutlivingItsConnectionStopsTheProgram)
{
    // The threadsafe style runs the death test in a freshly started copy of the test program
    // instead of a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::unique_ptr<Connection> connection = memory();
            Statement statement = connection->prepare("SELECT 1");
            connection.reset();
        },
        "a statement outlives its connection");
}
