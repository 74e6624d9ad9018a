/*
 * Tests DatabaseMigrator, which runs registered migrations in registration order, applies each
 * once and records its identifier in a ledger table, either in the main database or in an attached
 * schema. A migration that fails is undone and left unrecorded, so a later migrate tries it again.
 * Identifiers applied beyond what a migrator knows are left alone. Each migration's foreign-key
 * checks are either immediate or deferred until before commit, and foreign-key enforcement is on
 * after every run.
 */
#include "Database/DatabaseMigrator.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace quorin;

namespace {

// Runs a single-value query through the writer's read access; the query must return a row, since
// its optional result is dereferenced.
qint64 integer(DatabaseWriter &db, const char *sql)
{
    return db.read([sql](Connection &c) { return *c.query(sql).first([](const Row &row) { return row.integer(0); }); });
}

// sqlite_master without a schema prefix lists the main database only, so a table in an attached
// schema is not found.
bool tableExists(DatabaseWriter &db, const char *name)
{
    return db.read([name](Connection &c) {
        return c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", name).next();
    });
}

} // namespace

TEST(DatabaseMigrator, appliesEachMigrationOnceInOrderAndRecordsIt)
{
    QStringList ran;
    DatabaseMigrator migrator;
    for (const QString &name : {u"a"_qs, u"b"_qs, u"c"_qs})
        migrator.registerMigration(name, [&ran, name](Connection &) { ran << name; });
    // Registering an identifier a second time throws std::invalid_argument.
    EXPECT_THROW(migrator.registerMigration(u"b"_qs, [](Connection &) {}), std::invalid_argument);

    auto db = DatabaseQueue::inMemory();
    // Migrating up to "b" runs a and b only; the next call runs c, and the one after it finds
    // nothing left to run.
    migrator.migrate(*db, u"b"_qs);
    EXPECT_EQ(ran, (QStringList{u"a"_qs, u"b"_qs}));
    migrator.migrate(*db);
    migrator.migrate(*db);
    EXPECT_EQ(ran, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));

    // A database migrated further by a newer build keeps what it has.
    DatabaseMigrator older;
    older.registerMigration(u"a"_qs, [&ran](Connection &) { ran << u"again"_qs; });
    older.migrate(*db);
    EXPECT_EQ(ran.size(), 3);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db).size(), 3);
}

TEST(DatabaseMigrator, failedMigrationLeavesTheDatabaseAsItWasAndIsNotRecorded)
{
    bool broken = true;
    DatabaseMigrator migrator;
    migrator.registerMigration(
        u"one"_qs, [](Connection &c) { c.executeScript("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1)"); });
    migrator.registerMigration(u"two"_qs, [&broken](Connection &c) {
        // The migration creates u, adds a row and a column to t and only then fails, to show that
        // all of it is undone.
        c.executeScript("CREATE TABLE u (n INTEGER); INSERT INTO t VALUES (2); ALTER TABLE t ADD COLUMN m TEXT");
        if (broken)
            c.executeScript("INSERT INTO missing VALUES (1)");
    });
    migrator.registerMigration(u"three"_qs, [](Connection &c) { c.executeScript("CREATE TABLE v (n INTEGER)"); });

    auto db = DatabaseQueue::inMemory();
    // "one" stays recorded with its table and row, "two" is rolled back, and "three" never runs.
    EXPECT_THROW(migrator.migrate(*db), DatabaseError);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), QStringList{u"one"_qs});
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM t"), 1);
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM pragma_table_info('t')"), 1);
    EXPECT_FALSE(tableExists(*db, "u"));
    EXPECT_FALSE(tableExists(*db, "v"));
    // Foreign-key enforcement is on again after the failed run.
    EXPECT_EQ(integer(*db, "PRAGMA foreign_keys"), 1);

    broken = false; // the next start tries again
    migrator.migrate(*db);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), (QStringList{u"one"_qs, u"two"_qs, u"three"_qs}));
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM t"), 2);
}

TEST(DatabaseMigrator, deferredForeignKeyChecksRunBeforeCommit)
{
    const auto schema = [](Connection &c) {
        c.executeScript(R"(
            CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT);
            CREATE TABLE child (id INTEGER PRIMARY KEY,
                                parentID INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);
            INSERT INTO parent VALUES (1, 'p');
            INSERT INTO child VALUES (1, 1);
        )");
    };
    // Rebuilding a referenced table drops it for a moment.
    const auto rebuildParent = [](Connection &c) {
        c.executeScript(R"(
            CREATE TABLE newParent (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '');
            INSERT INTO newParent SELECT id, name FROM parent;
            DROP TABLE parent;
            ALTER TABLE newParent RENAME TO parent;
        )");
    };
    // Child 2 points at a parent id that does not exist, so both modes must fail with
    // SQLITE_CONSTRAINT; in deferred mode the violation is found by the check before commit.
    const auto orphan = [](Connection &c) { c.executeScript("INSERT INTO child VALUES (2, 42)"); };

    struct Case {
        const char *name;
        std::function<void(Connection &)> migration;
        DatabaseMigrator::ForeignKeyChecks checks;
        bool succeeds;
        qint64 childrenAfter;
    };
    const Case cases[] = {
        {"deferred rebuild keeps the children", rebuildParent, DatabaseMigrator::ForeignKeyChecks::deferred, true, 1},
        {"immediate rebuild cascades", rebuildParent, DatabaseMigrator::ForeignKeyChecks::immediate, true, 0},
        {"deferred orphan fails", orphan, DatabaseMigrator::ForeignKeyChecks::deferred, false, 1},
        {"immediate orphan fails", orphan, DatabaseMigrator::ForeignKeyChecks::immediate, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseMigrator migrator;
        migrator.registerMigration(u"schema"_qs, schema);
        migrator.registerMigration(u"change"_qs, c.migration, c.checks);
        auto db = DatabaseQueue::inMemory();
        if (c.succeeds) {
            migrator.migrate(*db);
        } else {
            try {
                migrator.migrate(*db);
                ADD_FAILURE() << "migrated";
            } catch (const DatabaseError &error) {
                EXPECT_EQ(error.resultCode(), 19 /* SQLITE_CONSTRAINT */) << error.what();
            }
        }
        // On failure only "schema" is recorded and child keeps its one row.
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db).size(), c.succeeds ? 2 : 1);
        EXPECT_EQ(integer(*db, "SELECT count(*) FROM child"), c.childrenAfter);
        EXPECT_EQ(integer(*db, "PRAGMA foreign_keys"), 1);
    }
}

TEST(DatabaseMigrator, anAttachedSchemaKeepsItsLedgerInItsOwnFile)
{
    QTemporaryDir folder;
    const QString attached = folder.filePath(u"attached.sqlite"_qs);
    auto db = DatabaseQueue::inMemory();
    const auto attach = [&] {
        // SQLite refuses ATTACH inside a transaction, so it runs through the non-transactional
        // write.
        db->writeWithoutTransaction([&](Connection &c) { c.execute("ATTACH DATABASE ? AS extra", attached); });
    };
    attach();
    int runs = 0;
    // The constructor argument names the schema whose file holds the ledger, and
    // appliedIdentifiers takes the same name to read it.
    DatabaseMigrator migrator(u"extra"_qs);
    migrator.registerMigration(u"x1"_qs, [&runs](Connection &c) {
        ++runs;
        c.executeScript("CREATE TABLE extra.t (n INTEGER)");
    });
    migrator.migrate(*db);
    migrator.migrate(*db);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db, u"extra"_qs), QStringList{u"x1"_qs});
    EXPECT_FALSE(tableExists(*db, DatabaseMigrator::ledgerTable)); // nothing in the main database

    // A file made anew is migrated again.
    db->writeWithoutTransaction([](Connection &c) { c.execute("DETACH DATABASE extra"); });
    ASSERT_TRUE(QFile::remove(attached));
    attach();
    migrator.migrate(*db);
    EXPECT_EQ(runs, 2);
}
