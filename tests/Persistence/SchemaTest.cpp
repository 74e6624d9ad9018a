#include "Database/DatabaseError.h"
#include "Database/DatabaseMigrator.h"
#include "Database/DatabaseQueue.h"
#include "Persistence/AppDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quorin;

namespace {

struct Column {
    QString name;
    QString type;
    bool notNull;
    QString defaultValue; // as SQLite reports it; empty for none
    // Position within the primary key as SQLite reports it, 0 for columns outside it.
    int primaryKey;
    friend bool operator==(const Column &, const Column &) = default;
    friend void PrintTo(const Column &c, std::ostream *out)
    {
        *out << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "") << " DEFAULT "
             << c.defaultValue.toStdString() << " pk " << c.primaryKey;
    }
};

std::vector<Column> columns(Connection &db, const QString &table)
{
    std::vector<Column> result;
    for (const Row &row :
         db.query("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)", table)) {
        EXPECT_EQ(row.integer(5), 0) << "hidden column";
        result.push_back({row.text(0), row.text(1), row.integer(2) != 0, row.text(3), int(row.integer(4))});
    }
    return result;
}

// First column of each result row as text, in the order the query returns them; callers that need
// a fixed order put ORDER BY in the SQL.
QStringList strings(Connection &db, const SqlText &sql)
{
    QStringList values;
    for (const Row &row : db.query(sql))
        values << row.text(0);
    return values;
}

// SQLite reports a column default as its expression text, so the id columns' default is compared
// as this call text.
const QString uuidDefault = u"uuid()"_qs;

// The schema after the last migration, column by column in physical order.
const std::map<QString, std::vector<Column>> expectedTables{
    {u"clipboardItems"_qs,
     {{u"id"_qs, u"TEXT"_qs, true, uuidDefault, 1},
      {u"contentHash"_qs, u"TEXT"_qs, true, {}, 0},
      {u"kind"_qs, u"TEXT"_qs, true, {}, 0},
      {u"title"_qs, u"TEXT"_qs, false, {}, 0},
      {u"preview"_qs, u"TEXT"_qs, false, {}, 0},
      {u"textContent"_qs, u"TEXT"_qs, false, {}, 0},
      {u"characterCount"_qs, u"INTEGER"_qs, true, u"0"_qs, 0},
      {u"byteSize"_qs, u"INTEGER"_qs, true, u"0"_qs, 0},
      {u"sourceBundleID"_qs, u"TEXT"_qs, false, {}, 0},
      {u"firstCopiedAt"_qs, u"TEXT"_qs, true, {}, 0},
      {u"lastCopiedAt"_qs, u"TEXT"_qs, true, {}, 0},
      {u"copyCount"_qs, u"INTEGER"_qs, true, u"1"_qs, 0},
      {u"name"_qs, u"TEXT"_qs, false, {}, 0},
      {u"summary"_qs, u"TEXT"_qs, false, {}, 0},
      {u"linkTitle"_qs, u"TEXT"_qs, false, {}, 0},
      {u"linkDescription"_qs, u"TEXT"_qs, false, {}, 0},
      {u"linkImageURL"_qs, u"TEXT"_qs, false, {}, 0},
      {u"linkSiteName"_qs, u"TEXT"_qs, false, {}, 0}}},
    {u"itemRepresentations"_qs,
     {{u"id"_qs, u"TEXT"_qs, true, uuidDefault, 1},
      {u"itemID"_qs, u"TEXT"_qs, true, {}, 0},
      {u"uti"_qs, u"TEXT"_qs, true, {}, 0},
      {u"data"_qs, u"BLOB"_qs, true, {}, 0}}},
    {u"pinboards"_qs,
     {{u"id"_qs, u"TEXT"_qs, true, uuidDefault, 1},
      {u"name"_qs, u"TEXT"_qs, true, {}, 0},
      {u"colorHex"_qs, u"TEXT"_qs, true, {}, 0},
      {u"position"_qs, u"INTEGER"_qs, true, u"0"_qs, 0}}},
    {u"pinboardEntries"_qs,
     {{u"id"_qs, u"TEXT"_qs, true, uuidDefault, 1},
      {u"pinboardID"_qs, u"TEXT"_qs, true, {}, 0},
      {u"itemID"_qs, u"TEXT"_qs, true, {}, 0},
      {u"position"_qs, u"INTEGER"_qs, true, u"0"_qs, 0}}},
};

// Inserts an item with only the required columns plus title and text, and lets the id come from
// the column default; RETURNING hands the generated id back.
constexpr const char *insertItem = R"(INSERT INTO "clipboardItems"
    ("contentHash", "kind", "title", "textContent", "firstCopiedAt", "lastCopiedAt")
    VALUES (?, 'text', ?, ?, '2026-03-07 09:05:01.250', '2026-03-07 09:05:01.250') RETURNING "id")";

QString addItem(DatabaseWriter &db, const QString &hash, const QString &title, const QString &text)
{
    return db.write([&](Connection &c) {
        // A successful single-row insert with RETURNING yields one row, so dereferencing first()
        // is sound here.
        return *c.query(insertItem, hash, title, text).first([](const Row &row) { return row.text(0); });
    });
}

// The identifiers of the items whose index entry matches `query`, sorted.
QStringList search(DatabaseWriter &db, const QString &query)
{
    // The full-text table shares rowids with clipboardItems, so joining on rowid maps each match
    // back to its item id. ORDER BY 1 sorts by that id, so expectations must be sorted too.
    return db.read([&](Connection &c) {
        QStringList ids;
        for (const Row &row : c.query(R"(SELECT "clipboardItems"."id" FROM "clipboardItemsFTS"
                                          JOIN "clipboardItems" ON "clipboardItems"."rowid" = "clipboardItemsFTS"."rowid"
                                          WHERE "clipboardItemsFTS" MATCH ? ORDER BY 1)",
                                      query))
            ids << row.text(0);
        return ids;
    });
}

// FTS5's own check that the index holds exactly what the table holds.
void expectIndexInStep(DatabaseWriter &db)
{
    // Inserting the 'integrity-check' command into the table's hidden same-named column makes FTS5
    // verify its index. With rank 1 it also compares the index against the external content table,
    // and any mismatch raises an error that EXPECT_NO_THROW reports.
    EXPECT_NO_THROW(db.write([](Connection &c) {
        c.execute(R"(INSERT INTO "clipboardItemsFTS"("clipboardItemsFTS", "rank") VALUES ('integrity-check', 1))");
    }));
}

} // namespace

TEST(Schema, migratedSchemaIsTheOneTheRecordsRelyOn)
{
    const auto db = AppDatabase::appDatabase(true);
    db->read([](Connection &c) {
        // Each table must match column for column in physical order and be STRICT, since the
        // record encodings rely on both.
        for (const auto &[table, expected] : expectedTables) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(columns(c, table), expected);
            EXPECT_EQ(c.query("SELECT strict FROM pragma_table_list(?)", table).first([](const Row &r) {
                return r.integer(0);
            }),
                      1);
        }
        // Lists each index created by the schema's own SQL with its key column and direction. sql
        // IS NOT NULL skips SQLite's automatic indexes, such as those behind PRIMARY KEY. i.key =
        // 1 drops the rowid entry xinfo appends. One line per index means each has a single
        // ascending key column.
        EXPECT_EQ(
            strings(
                c,
                R"(SELECT m.name || ' ON ' || m.tbl_name || '(' || i.name || (CASE i.desc WHEN 1 THEN ' DESC' ELSE '' END) || ')'
                                FROM sqlite_master m, pragma_index_xinfo(m.name) i
                                WHERE m.type = 'index' AND m.sql IS NOT NULL AND i.key = 1 ORDER BY m.name)"),
            (QStringList{u"index_clipboardItems_contentHash ON clipboardItems(contentHash)"_qs,
                         u"index_clipboardItems_lastCopiedAt ON clipboardItems(lastCopiedAt)"_qs,
                         u"index_itemRepresentations_itemID ON itemRepresentations(itemID)"_qs,
                         u"index_pinboardEntries_itemID ON pinboardEntries(itemID)"_qs,
                         u"index_pinboardEntries_pinboardID ON pinboardEntries(pinboardID)"_qs}));
        EXPECT_EQ(strings(c, R"(SELECT name FROM pragma_table_info('clipboardItemsFTS'))"),
                  (QStringList{u"textContent"_qs, u"title"_qs, u"name"_qs, u"summary"_qs, u"linkTitle"_qs,
                               u"linkDescription"_qs, u"linkSiteName"_qs}));
        // Exactly three triggers exist, and the deletion and upgrade tests below check that they
        // keep the external-content index in step.
        EXPECT_EQ(strings(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
                  (QStringList{u"clipboardItems_fts_delete"_qs, u"clipboardItems_fts_insert"_qs,
                               u"clipboardItems_fts_update"_qs}));
        // External content: the index keeps no copy of the text.
        EXPECT_TRUE(strings(c, "SELECT name FROM sqlite_master WHERE name = 'clipboardItemsFTS_content'").isEmpty());
    });
    // Identifiers come back in applied order, so adding a migration changes this expectation and
    // the count checked in the upgrade test.
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db),
              (QStringList{u"v1"_qs, u"v2_snippet_names"_qs, u"v3_snippet_summaries"_qs, u"v4_link_metadata"_qs,
                           u"v5_recency_index_ascending"_qs, u"v6_representation_types"_qs, u"v7_pending_deletions"_qs,
                           u"v8_representation_types_of_long_items"_qs}));
}

// The newest-first reads (the panel's list, date filters, pruning) walk the
// recency index, backwards where they need it, and never sort the history.
TEST(Schema, newestFirstReadsWalkTheRecencyIndexWithoutASort)
{
    const auto db = AppDatabase::appDatabase(true);
    // Four shapes: a plain newest-first page, a page older than a bound, a kind filter with a
    // lower bound, and an unordered range read. The bounds compare as text against the stored
    // timestamp strings.
    const char *const reads[] = {
        R"(SELECT "id" FROM "clipboardItems" ORDER BY "lastCopiedAt" DESC LIMIT 50)",
        R"(SELECT "id" FROM "clipboardItems" WHERE "lastCopiedAt" < '2026' ORDER BY "lastCopiedAt" DESC LIMIT 50)",
        R"(SELECT "id" FROM "clipboardItems" WHERE "kind" = 'text' AND "lastCopiedAt" >= '2026'
           ORDER BY "lastCopiedAt" DESC LIMIT 50)",
        R"(SELECT "id" FROM "clipboardItems" WHERE "lastCopiedAt" < '2026')",
    };
    db->read([&](Connection &c) {
        for (const char *read : reads) {
            SCOPED_TRACE(read);
            QStringList steps;
            // Column 3 of EXPLAIN QUERY PLAN holds each step's detail text.
            for (const Row &row : c.query(u"EXPLAIN QUERY PLAN "_qs + QString::fromUtf8(read)))
                steps << row.text(3);
            const QString plan = steps.join(u'\n');
            // The index must appear in the plan whether SQLite scans or searches it, forwards or
            // backwards.
            EXPECT_TRUE(plan.contains(u"INDEX index_clipboardItems_lastCopiedAt"_qs)) << qPrintable(plan);
            // A TEMP B-TREE step means SQLite sorts rows itself; its absence shows the index order
            // already serves ORDER BY … DESC.
            EXPECT_FALSE(plan.contains(u"TEMP B-TREE"_qs)) << qPrintable(plan);
        }
    });
}

TEST(Schema, defaultsAndConflictClauses)
{
    const auto db = AppDatabase::appDatabase(true);
    db->write([](Connection &c) {
        // Explicit NULLs go into NOT NULL columns that have defaults; the reads below expect each
        // to come back as its default, including a generated id.
        c.execute(R"(INSERT INTO "clipboardItems" ("id", "contentHash", "kind", "characterCount", "byteSize",
                     "copyCount", "firstCopiedAt", "lastCopiedAt") VALUES (NULL, 'h', 'text', NULL, NULL, NULL, 'a', 'b'))");
        // The same kind of row with those columns left out, so explicit NULL and omission must
        // give the same defaults.
        c.execute(R"(INSERT INTO "clipboardItems" ("contentHash", "kind", "firstCopiedAt", "lastCopiedAt")
                     VALUES ('h2', 'text', 'a', 'b'))");
        c.execute(R"(INSERT INTO "pinboards" ("name", "colorHex", "position") VALUES ('P', '#FF3B30', NULL))");
        // The scalar subquery picks the only pinboard; the entry pins item 'h' with an explicit
        // NULL position.
        c.execute(R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID", "position")
                     SELECT (SELECT "id" FROM "pinboards"), "id", NULL FROM "clipboardItems" WHERE "contentHash" = 'h')");
    });
    db->read([](Connection &c) {
        // Lower-case version-4 UUID shape that each generated id must match.
        const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_qs);
        const QStringList ids = strings(c, R"(SELECT "id" FROM "clipboardItems")");
        // ASSERT rather than EXPECT, since indexing ids[1] would be out of range with fewer ids.
        ASSERT_EQ(ids.size(), 2);
        EXPECT_NE(ids[0], ids[1]);
        for (const QString &id : ids)
            EXPECT_TRUE(uuid.match(id).hasMatch()) << qPrintable(id);
        // Both rows must read 0 0 1, whether their values were given as NULL or omitted.
        EXPECT_EQ(
            strings(c, R"(SELECT "characterCount" || ' ' || "byteSize" || ' ' || "copyCount" FROM "clipboardItems")"),
            (QStringList{u"0 0 1"_qs, u"0 0 1"_qs}));
        // UNION ALL keeps both rows, so two zeros mean both positions defaulted.
        EXPECT_EQ(
            strings(c, R"(SELECT "position" FROM "pinboards" UNION ALL SELECT "position" FROM "pinboardEntries")"),
            (QStringList{u"0"_qs, u"0"_qs}));
    });

    // What the schema refuses; none of it changes the database.
    struct Case {
        const char *name;
        const char *sql;
        const char *message;
    };
    // Each statement must throw DatabaseError with SQLite's exact message. The NOT NULL cases
    // target columns without defaults, so a NULL has no substitute. Cases that SELECT from
    // existing rows keep every other value valid, so only the targeted constraint fails.
    // Foreign-key messages name no column, and the last case depends on STRICT typing.
    const Case refused[] = {
        {"NULL contentHash",
         R"(INSERT INTO "clipboardItems" ("contentHash", "kind", "firstCopiedAt", "lastCopiedAt") VALUES (NULL, 'text', 'a', 'b'))",
         "NOT NULL constraint failed: clipboardItems.contentHash"},
        {"NULL kind",
         R"(INSERT INTO "clipboardItems" ("contentHash", "kind", "firstCopiedAt", "lastCopiedAt") VALUES ('x', NULL, 'a', 'b'))",
         "NOT NULL constraint failed: clipboardItems.kind"},
        {"NULL firstCopiedAt",
         R"(INSERT INTO "clipboardItems" ("contentHash", "kind", "firstCopiedAt", "lastCopiedAt") VALUES ('x', 'text', NULL, 'b'))",
         "NOT NULL constraint failed: clipboardItems.firstCopiedAt"},
        {"NULL lastCopiedAt",
         R"(INSERT INTO "clipboardItems" ("contentHash", "kind", "firstCopiedAt", "lastCopiedAt") VALUES ('x', 'text', 'a', NULL))",
         "NOT NULL constraint failed: clipboardItems.lastCopiedAt"},
        {"NULL itemID", R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (NULL, 'u', x'00'))",
         "NOT NULL constraint failed: itemRepresentations.itemID"},
        {"NULL uti",
         R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") SELECT "id", NULL, x'00' FROM "clipboardItems")",
         "NOT NULL constraint failed: itemRepresentations.uti"},
        {"NULL data",
         R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") SELECT "id", 'u', NULL FROM "clipboardItems")",
         "NOT NULL constraint failed: itemRepresentations.data"},
        {"NULL pinboard name", R"(INSERT INTO "pinboards" ("name", "colorHex") VALUES (NULL, '#FFFFFF'))",
         "NOT NULL constraint failed: pinboards.name"},
        {"NULL colorHex", R"(INSERT INTO "pinboards" ("name", "colorHex") VALUES ('n', NULL))",
         "NOT NULL constraint failed: pinboards.colorHex"},
        {"NULL pinboardID",
         R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID") SELECT NULL, "id" FROM "clipboardItems")",
         "NOT NULL constraint failed: pinboardEntries.pinboardID"},
        {"NULL entry itemID",
         R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID") SELECT "id", NULL FROM "pinboards")",
         "NOT NULL constraint failed: pinboardEntries.itemID"},
        {"existing id",
         R"(INSERT INTO "clipboardItems" ("id", "contentHash", "kind", "firstCopiedAt", "lastCopiedAt") SELECT "id", 'new', 'text', 'a', 'b' FROM "clipboardItems" LIMIT 1)",
         "UNIQUE constraint failed: clipboardItems.id"},
        {"missing item",
         R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES ('no-such-item', 'u', x'00'))",
         "FOREIGN KEY constraint failed"},
        {"missing pinboard",
         R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID") SELECT 'no-such-pinboard', "id" FROM "clipboardItems")",
         "FOREIGN KEY constraint failed"},
        {"text in an INTEGER column", R"(UPDATE "clipboardItems" SET "byteSize" = 'large')",
         "cannot store TEXT value in INTEGER column clipboardItems.byteSize"},
    };
    // A statement that does not throw counts as a failure. The counts afterwards show that refused
    // statements left no rows behind.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        try {
            db->write([&](Connection &connection) { connection.execute(c.sql); });
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    db->read([](Connection &c) {
        // The two items from the start survive unchanged in number.
        EXPECT_EQ(strings(c, R"(SELECT count(*) FROM "clipboardItems" WHERE "contentHash" IN ('h', 'h2'))"),
                  QStringList{u"2"_qs});
        // Two items, no representations, one pinboard and one entry make four rows in all.
        EXPECT_EQ(
            strings(c, R"(SELECT (SELECT count(*) FROM "clipboardItems") + (SELECT count(*) FROM "itemRepresentations")
                                + (SELECT count(*) FROM "pinboards") + (SELECT count(*) FROM "pinboardEntries"))"),
            QStringList{u"4"_qs});
    });
}

TEST(Schema, deletionsCascadeAndLeaveTheIndexInStep)
{
    const auto db = AppDatabase::appDatabase(true);
    const QString kept = addItem(*db, u"h1"_qs, u"Kept title"_qs, u"alpha"_qs);
    // The second text carries an accented word so the search can check diacritic folding.
    const QString dropped = addItem(*db, u"h2"_qs, u"Dropped title"_qs, u"alpha beta R\u00e9sum\u00e9"_qs);
    db->write([&](Connection &c) {
        // Gives each indexed metadata column of the kept item its own word, and linkImageURL one
        // too, to show that column is not searched.
        c.execute(R"(UPDATE "clipboardItems" SET "name" = 'gamma', "summary" = 'delta', "linkTitle" = 'epsilon',
                     "linkDescription" = 'zeta', "linkImageURL" = 'https://localhost/eta.png', "linkSiteName" = 'theta'
                     WHERE "id" = ?)",
                  kept);
        for (const QString &item : {kept, dropped})
            c.execute(
                R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (?, 'public.utf8-plain-text', x'61'))",
                item);
        c.executeScript(
            R"(INSERT INTO "pinboards" ("id", "name", "colorHex") VALUES ('a', 'A', '#FF3B30'), ('b', 'B', '#34C759'))");
        // Each item is pinned to both boards, so deleting the board and deleting the item each
        // have entries to cascade to.
        for (const QString &item : {kept, dropped})
            c.execute(R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID") VALUES ('a', ?), ('b', ?))", item,
                      item);
    });

    struct Case {
        const char *query;
        QStringList found;
    };
    // Most words sit in exactly one column of one item, so a hit proves that column is indexed and
    // a miss proves the opposite.
    const Case before[] = {
        {"alpha", {kept, dropped}}, {"beta", {dropped}},   {"gamma", {kept}}, {"delta", {kept}}, {"epsilon", {kept}},
        {"zeta", {kept}},           {"theta", {kept}},     {"eta", {}}, // the image address is not indexed
        {"title", {kept, dropped}}, {"RESUME", {dropped}},              // case and diacritics folded
    };
    for (Case c : before) {
        // Ids are random and search returns them sorted, so each expectation is sorted before
        // comparing.
        std::sort(c.found.begin(), c.found.end());
        EXPECT_EQ(search(*db, QString::fromUtf8(c.query)), c.found) << c.query;
    }

    // Deletes only the parent rows; the representation and entry rows must go by cascade.
    db->write([&](Connection &c) {
        c.execute(R"(DELETE FROM "clipboardItems" WHERE "id" = ?)", dropped);
        c.execute(R"(DELETE FROM "pinboards" WHERE "id" = 'b')");
    });
    // The dropped item's words no longer match, so the delete also removed its index entry.
    EXPECT_EQ(search(*db, u"alpha"_qs), QStringList{kept});
    EXPECT_TRUE(search(*db, u"beta"_qs).isEmpty());
    expectIndexInStep(*db);
    db->read([&](Connection &c) {
        // Only the kept item's representation remains. Of its entries only the one on board a is
        // left, since b's went with the board and the dropped item's went with the item.
        EXPECT_EQ(strings(c, R"(SELECT "itemID" FROM "itemRepresentations")"), QStringList{kept});
        EXPECT_EQ(strings(c, R"(SELECT "pinboardID" || ' ' || "itemID" FROM "pinboardEntries")"),
                  QStringList{u"a "_qs + kept});
        EXPECT_EQ(strings(c, R"(SELECT "id" FROM "pinboards")"), QStringList{u"a"_qs});
    });
}

TEST(Schema, upgradeFromTheFirstTwoMigrationsIndexesExistingRows)
{
    // migrate with an identifier stops after that migration, so the database can be staged at
    // earlier versions with rows added in between.
    const DatabaseMigrator migrator = AppDatabase::migrator();
    const auto db = DatabaseQueue::inMemory(AppDatabase::configuration());
    migrator.migrate(*db, u"v2_snippet_names"_qs);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), (QStringList{u"v1"_qs, u"v2_snippet_names"_qs}));

    // These rows and the name are written while only the first two migrations exist, so later
    // migrations must index them.
    const QString first = addItem(*db, u"h1"_qs, u"Invoice"_qs, u"copied text"_qs);
    const QString second = addItem(*db, u"h2"_qs, u"Recipe"_qs, u"flour sugar"_qs);
    db->write(
        [&](Connection &c) { c.execute(R"(UPDATE "clipboardItems" SET "name" = 'Taxes' WHERE "id" = ?)", first); });

    // The summary column is written only once v3 is applied.
    migrator.migrate(*db, u"v3_snippet_summaries"_qs);
    db->write([&](Connection &c) {
        c.execute(R"(UPDATE "clipboardItems" SET "summary" = 'baking instructions' WHERE "id" = ?)", second);
    });

    // The last migration drops and refills the index: everything found now was
    // indexed by its rebuild.
    migrator.migrate(*db);
    // All eight migrations are applied by now.
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db).size(), 8);
    // Each word comes from a different column written at a different stage, so each hit shows the
    // rebuild read that column from existing rows.
    EXPECT_EQ(search(*db, u"copied"_qs), QStringList{first});
    EXPECT_EQ(search(*db, u"invoice"_qs), QStringList{first});
    EXPECT_EQ(search(*db, u"taxes"_qs), QStringList{first});
    EXPECT_EQ(search(*db, u"baking"_qs), QStringList{second});
    expectIndexInStep(*db);

    // Writing the link columns after the upgrade checks that the update trigger indexes them,
    // while the image address stays unsearchable.
    db->write([&](Connection &c) {
        c.execute(R"(UPDATE "clipboardItems" SET "linkTitle" = 'Bakery', "linkDescription" = 'bread',
                     "linkImageURL" = 'https://localhost/crumb.png', "linkSiteName" = 'Ovens' WHERE "id" = ?)",
                  second);
    });
    for (const QString &word : {u"bakery"_qs, u"bread"_qs, u"ovens"_qs})
        EXPECT_EQ(search(*db, word), QStringList{second}) << qPrintable(word);
    EXPECT_TRUE(search(*db, u"crumb"_qs).isEmpty());
    expectIndexInStep(*db);
}

// Items stored before their types were kept beside them get them on the
// upgrade, in type order, each with its last row; a later upgrade drops those
// of items with few rows, which are read from the rows.
TEST(Schema, upgradeKeepsTheTypesOfExistingItemsOfManyRows)
{
    const DatabaseMigrator migrator = AppDatabase::migrator();
    const auto db = DatabaseQueue::inMemory(AppDatabase::configuration());
    // Stops before v6, so the items and rows below predate the table that keeps types.
    migrator.migrate(*db, u"v5_recency_index_ascending"_qs);
    const QString files = addItem(*db, u"h1"_qs, u"Files"_qs, u"a b"_qs);
    addItem(*db, u"h2"_qs, u"Nothing"_qs, u"none"_qs); // no rows: no types
    const QString few = addItem(*db, u"h3"_qs, u"Few files"_qs, u"c d"_qs);
    const auto addRows = [&](const QString &item, const QStringList &types) {
        db->write([&](Connection &c) {
            for (const QString &type : types)
                c.execute(R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (?, ?, x'00'))", item,
                          type);
        });
    };
    // Starts with two distinct types and pads with repeats up to manyRepresentationRows, giving
    // that many rows but only two types in first-seen order. If the constant is below 2, the list
    // stays at 2.
    QStringList many{u"public.file-url"_qs, u"public.html"_qs};
    while (many.size() < AppDatabase::manyRepresentationRows)
        many.append(u"public.file-url"_qs);
    addRows(files, many);
    // Three rows with two types, fewer than manyRepresentationRows when the constant exceeds 3, so
    // this item counts as having few.
    addRows(few, {u"public.file-url"_qs, u"public.html"_qs, u"public.file-url"_qs});
    // The expected row holds the item id, its distinct types as a JSON array and lastRowid. Its
    // rows were the first in an empty table, so they got rowids 1 to many.size(), and the last one
    // equals the count.
    const QString expected = files + u" [\"public.file-url\",\"public.html\"] %1"_qs.arg(many.size());

    // After v6 both items with rows have type entries, and the item without rows has none.
    migrator.migrate(*db, u"v6_representation_types"_qs);
    db->read([&](Connection &c) {
        EXPECT_EQ(strings(c, R"(SELECT "itemID" FROM "itemRepresentationTypes" ORDER BY "itemID")").size(), 2);
    });
    // The remaining migrations keep only the entry of the item with many rows.
    migrator.migrate(*db);
    db->read([&](Connection &c) {
        EXPECT_EQ(
            strings(c, R"(SELECT "itemID" || ' ' || "types" || ' ' || "lastRowid" FROM "itemRepresentationTypes")"),
            QStringList{expected});
    });
}
