#include "Persistence/AppDatabase.h"

#include "Core/AppPaths.h"
#include "Core/Logging.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"
#include "Dependencies/Dependencies.h"
#include "Persistence/PersistenceError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace quorin::AppDatabase {

namespace {

// Migration "v1": the four tables, the indexes, the full-text index over text
// and title, and its triggers.
const char *const version1[] = {
    R"(CREATE TABLE "clipboardItems" (
  "id" TEXT PRIMARY KEY NOT NULL ON CONFLICT REPLACE DEFAULT (uuid()),
  "contentHash" TEXT NOT NULL,
  "kind" TEXT NOT NULL,
  "title" TEXT,
  "preview" TEXT,
  "textContent" TEXT,
  "characterCount" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  "byteSize" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  "sourceBundleID" TEXT,
  "firstCopiedAt" TEXT NOT NULL,
  "lastCopiedAt" TEXT NOT NULL,
  "copyCount" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 1
) STRICT)",
    R"(CREATE TABLE "itemRepresentations" (
  "id" TEXT PRIMARY KEY NOT NULL ON CONFLICT REPLACE DEFAULT (uuid()),
  "itemID" TEXT NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE,
  "uti" TEXT NOT NULL,
  "data" BLOB NOT NULL
) STRICT)",
    R"(CREATE TABLE "pinboards" (
  "id" TEXT PRIMARY KEY NOT NULL ON CONFLICT REPLACE DEFAULT (uuid()),
  "name" TEXT NOT NULL,
  "colorHex" TEXT NOT NULL,
  "position" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
) STRICT)",
    R"(CREATE TABLE "pinboardEntries" (
  "id" TEXT PRIMARY KEY NOT NULL ON CONFLICT REPLACE DEFAULT (uuid()),
  "pinboardID" TEXT NOT NULL REFERENCES "pinboards"("id") ON DELETE CASCADE,
  "itemID" TEXT NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE,
  "position" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0
) STRICT)",
    R"(CREATE INDEX "index_clipboardItems_contentHash"
ON "clipboardItems"("contentHash"))",
    R"(CREATE INDEX "index_clipboardItems_lastCopiedAt"
ON "clipboardItems"("lastCopiedAt" DESC))",
    R"(CREATE INDEX "index_itemRepresentations_itemID"
ON "itemRepresentations"("itemID"))",
    R"(CREATE INDEX "index_pinboardEntries_pinboardID"
ON "pinboardEntries"("pinboardID"))",
    R"(CREATE INDEX "index_pinboardEntries_itemID"
ON "pinboardEntries"("itemID"))",
    R"(CREATE VIRTUAL TABLE "clipboardItemsFTS" USING fts5(
  "textContent",
  "title",
  content = "clipboardItems",
  content_rowid = "rowid",
  tokenize = 'unicode61 remove_diacritics 2'
))",
    R"(CREATE TRIGGER "clipboardItems_fts_insert"
AFTER INSERT ON "clipboardItems"
BEGIN
  INSERT INTO "clipboardItemsFTS"("rowid", "textContent", "title")
  VALUES (new."rowid", new."textContent", new."title");
END)",
    R"(CREATE TRIGGER "clipboardItems_fts_delete"
AFTER DELETE ON "clipboardItems"
BEGIN
  INSERT INTO "clipboardItemsFTS"("clipboardItemsFTS", "rowid", "textContent", "title")
  VALUES ('delete', old."rowid", old."textContent", old."title");
END)",
    R"(CREATE TRIGGER "clipboardItems_fts_update"
AFTER UPDATE ON "clipboardItems"
BEGIN
  INSERT INTO "clipboardItemsFTS"("clipboardItemsFTS", "rowid", "textContent", "title")
  VALUES ('delete', old."rowid", old."textContent", old."title");
  INSERT INTO "clipboardItemsFTS"("rowid", "textContent", "title")
  VALUES (new."rowid", new."textContent", new."title");
END)",
};

void runVersion1(Connection &connection)
{
    for (const char *statement : version1)
        connection.executeScript(statement);
}

QString quoted(const QString &name, const QString &qualifier = {})
{
    return qualifier + QLatin1Char('"') + name + QLatin1Char('"');
}

// The items of a column list in the layout of the full-text statements: the
// leading items and the first four indexed columns on one line, the other
// indexed columns on a second, then the closing parenthesis.
QString columnLines(const QStringList &leading, const QStringList &columns, const QString &qualifier)
{
    QStringList first = leading;
    QStringList second;
    for (qsizetype i = 0; i < columns.size(); ++i)
        (i < 4 ? first : second) << quoted(columns[i], qualifier);
    QString text = QStringLiteral("    ") + first.join(QStringLiteral(", "));
    if (!second.isEmpty())
        text += QStringLiteral(",\n    ") + second.join(QStringLiteral(", "));
    return text + QLatin1Char(')');
}

QString ftsInsert(const QString &qualifier, const QStringList &columns)
{
    const QString into = columnLines({quoted(QStringLiteral("rowid"))}, columns, {});
    const QString values = columnLines({quoted(QStringLiteral("rowid"), qualifier)}, columns, qualifier);
    return QStringLiteral("  INSERT INTO \"clipboardItemsFTS\"(\n%1\n  VALUES (\n%2;\n").arg(into, values);
}

QString ftsDelete(const QStringList &columns)
{
    const QString old = QStringLiteral("old.");
    const QString into =
        columnLines({quoted(QStringLiteral("clipboardItemsFTS")), quoted(QStringLiteral("rowid"))}, columns, {});
    const QString values =
        columnLines({QStringLiteral("'delete'"), quoted(QStringLiteral("rowid"), old)}, columns, old);
    return QStringLiteral("  INSERT INTO \"clipboardItemsFTS\"(\n%1\n  VALUES (\n%2;\n").arg(into, values);
}

// Migrations after "v1" add columns to "clipboardItems" and rebuild the
// full-text index around the enlarged list of indexed columns.
std::function<void(Connection &)> addingColumns(const QStringList &added, const QStringList &indexed)
{
    return [added, indexed](Connection &connection) {
        QStringList statements;
        for (const QString &column : added)
            statements << QStringLiteral("ALTER TABLE \"clipboardItems\"\nADD COLUMN %1 TEXT").arg(quoted(column));
        statements << QStringLiteral("DROP TRIGGER \"clipboardItems_fts_insert\"")
                   << QStringLiteral("DROP TRIGGER \"clipboardItems_fts_delete\"")
                   << QStringLiteral("DROP TRIGGER \"clipboardItems_fts_update\"")
                   << QStringLiteral("DROP TABLE \"clipboardItemsFTS\"");

        QString table = QStringLiteral("CREATE VIRTUAL TABLE \"clipboardItemsFTS\" USING fts5(\n");
        for (const QString &column : indexed)
            table += QStringLiteral("  %1,\n").arg(quoted(column));
        table += QStringLiteral("  content = \"clipboardItems\",\n"
                                "  content_rowid = \"rowid\",\n"
                                "  tokenize = 'unicode61 remove_diacritics 2'\n)");
        statements << table;

        const QString insertNew = ftsInsert(QStringLiteral("new."), indexed);
        const QString deleteOld = ftsDelete(indexed);
        statements << QStringLiteral("CREATE TRIGGER \"clipboardItems_fts_insert\"\nAFTER INSERT ON "
                                     "\"clipboardItems\"\nBEGIN\n%1END")
                          .arg(insertNew)
                   << QStringLiteral("CREATE TRIGGER \"clipboardItems_fts_delete\"\nAFTER DELETE ON "
                                     "\"clipboardItems\"\nBEGIN\n%1END")
                          .arg(deleteOld)
                   << QStringLiteral("CREATE TRIGGER \"clipboardItems_fts_update\"\nAFTER UPDATE ON "
                                     "\"clipboardItems\"\nBEGIN\n%1%2END")
                          .arg(deleteOld, insertNew)
                   << QStringLiteral("INSERT INTO \"clipboardItemsFTS\"(\"clipboardItemsFTS\")\nVALUES ('rebuild')");
        for (const QString &statement : statements)
            connection.executeScript(statement);
    };
}

// Migration "v5_recency_index_ascending": the index on "lastCopiedAt" in
// ascending order. Every copy takes a later time than those before it; in
// descending order each new entry goes in front of all the others, and SQLite
// splits the first page in two for it again and again, leaving the index's
// pages about half full. Ascending, the entries are appended and the pages
// fill. The newest-first reads walk the same index backwards, with no sort.
void recencyIndexAscending(Connection &connection)
{
    connection.executeScript(R"(DROP INDEX "index_clipboardItems_lastCopiedAt")");
    connection.executeScript(R"(CREATE INDEX "index_clipboardItems_lastCopiedAt"
ON "clipboardItems"("lastCopiedAt"))");
}

// Migration "v6_representation_types": each item's distinct representation
// types kept beside it, so that a paste learns them without stepping the
// item's rows (a file list's million). "lastRowid" is the largest rowid of the
// item's rows when the types were taken: a row added since, by whatever
// writer, or the last one taken away, leaves the record behind, and the types
// are read from the rows again. The record follows its item's key (the sync
// gives an item another) and goes with it. Existing items get theirs here
// (over those a writer of today's kept in a history of an older schema).
void representationTypes(Connection &connection)
{
    connection.executeScript(R"(CREATE TABLE IF NOT EXISTS "itemRepresentationTypes" (
  "itemID" TEXT PRIMARY KEY NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE ON UPDATE CASCADE,
  "types" TEXT NOT NULL,
  "lastRowid" INTEGER NOT NULL
) STRICT)");
    connection.executeScript(R"(INSERT OR REPLACE INTO "itemRepresentationTypes" ("itemID", "types", "lastRowid")
SELECT "itemID", json_group_array("uti"), max("lastRowid") FROM (
  SELECT "itemID", "uti", max("rowid") AS "lastRowid" FROM "itemRepresentations"
  GROUP BY "itemID", "uti" ORDER BY "itemID", "uti")
GROUP BY "itemID")");
}

// Migration "v7_pending_deletions": the items whose deletion was asked for
// and is not done. A deletion is recorded here in a commit of its own, then
// done in the next, which takes seconds for a list of a million files and
// may not end (the program quits or is killed): what is recorded is never
// shown, and is deleted at a later start. The record follows its item's key
// and goes with it.
void pendingDeletions(Connection &connection)
{
    connection.executeScript(R"(CREATE TABLE IF NOT EXISTS "pendingDeletions" (
  "itemID" TEXT PRIMARY KEY NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE ON UPDATE CASCADE
) STRICT)");
}

// Migration "v8_representation_types_of_long_items": the kept types of items
// with fewer than manyRepresentationRows rows are dropped (a writer keeps
// none for them from now on); they are read from the rows.
void representationTypesOfLongItems(Connection &connection)
{
    const std::string rows = std::to_string(manyRepresentationRows);
    connection.executeScript(std::string_view(R"(DELETE FROM "itemRepresentationTypes" WHERE (SELECT count(*) FROM (
  SELECT 1 FROM "itemRepresentations" WHERE "itemRepresentations"."itemID" = "itemRepresentationTypes"."itemID"
  LIMIT )" + rows + ")) < " + rows));
}

// A damaged FTS5 index shows as corruption, as a constraint failure when its
// records are written, or as a plain error when they no longer load; a busy,
// full or failing disk says nothing about it.
bool mayComeFromADamagedIndex(const DatabaseError &error)
{
    const int code = error.resultCode();
    return code == SQLITE_CORRUPT || code == SQLITE_CONSTRAINT || code == SQLITE_ERROR;
}

// Whether the full-text index takes a write as a new copy makes one: the
// newest item's entry deleted and added again (or a stand-in's, in an empty
// history), committed. The index's content is the same afterwards.
bool fullTextIndexTakesAWrite(DatabaseWriter &database)
{
    const QStringList columns = fullTextColumns();
    QStringList quotedColumns;
    for (const QString &column : columns)
        quotedColumns << quoted(column);
    const QString list = quotedColumns.join(QStringLiteral(", "));
    const QString slots = QStringLiteral(", ?").repeated(columns.size());
    const QString remove =
        QStringLiteral("INSERT INTO \"clipboardItemsFTS\"(\"clipboardItemsFTS\", \"rowid\", %1) VALUES ('delete', ?%2)")
            .arg(list, slots);
    const QString add =
        QStringLiteral("INSERT INTO \"clipboardItemsFTS\"(\"rowid\", %1) VALUES (?%2)").arg(list, slots);
    const QString newest =
        QStringLiteral("SELECT \"rowid\", %1 FROM \"clipboardItems\" ORDER BY \"rowid\" DESC LIMIT 1").arg(list);
    try {
        database.write([&](Connection &db) {
            QList<DatabaseValue> values{qint64(-1)};
            for (qsizetype i = 0; i < columns.size(); ++i)
                values << DatabaseValue(QStringLiteral("quorin"));
            bool found = false;
            for (const Row &row : db.query(newest)) {
                found = true;
                values[0] = row.integer(0);
                for (int i = 1; i <= int(columns.size()); ++i)
                    values[i] = row.isNull(i) ? DatabaseValue(std::monostate{}) : DatabaseValue(row.text(i));
            }
            if (found) {
                db.executeValues(remove, values);
                db.executeValues(add, values);
            } else {
                db.executeValues(add, values);
                db.executeValues(remove, values);
            }
        });
        return true;
    } catch (const DatabaseError &error) {
        if (!mayComeFromADamagedIndex(error))
            return true;
        qCWarning(lcDatabase).noquote() << "The full-text index refuses a write:" << error.what();
        return false;
    }
}

// Whether the index matches its items entry for entry.
bool fullTextIndexIsSound(DatabaseWriter &database)
{
    try {
        database.write([](Connection &db) {
            db.executeScript(
                "INSERT INTO \"clipboardItemsFTS\"(\"clipboardItemsFTS\", \"rank\") VALUES ('integrity-check', 1)");
        });
        return true;
    } catch (const DatabaseError &error) {
        if (!mayComeFromADamagedIndex(error))
            return true;
        qCWarning(lcDatabase).noquote() << "The full-text index is damaged:" << error.what();
        return false;
    }
}

// Builds the index anew from the items. Its own records are first replaced by
// those of a new, empty index, so that even an index whose records no longer
// load can be rebuilt. The items are never touched.
void rebuildFullTextIndex(DatabaseWriter &database)
{
    database.write([](Connection &db) {
        db.executeScript(R"(CREATE VIRTUAL TABLE temp."quorinEmptyIndex" USING fts5("x", content = ''))");
        db.executeScript(R"(DELETE FROM main."clipboardItemsFTS_data")");
        db.executeScript(R"(DELETE FROM main."clipboardItemsFTS_idx")");
        db.executeScript(R"(DELETE FROM main."clipboardItemsFTS_config")");
        db.executeScript(R"(INSERT INTO main."clipboardItemsFTS_data" SELECT * FROM temp."quorinEmptyIndex_data")");
        db.executeScript(R"(INSERT INTO main."clipboardItemsFTS_config" SELECT * FROM temp."quorinEmptyIndex_config")");
        db.executeScript(R"(DROP TABLE temp."quorinEmptyIndex")");
    });
    database.write([](Connection &db) {
        db.executeScript(R"(INSERT INTO "clipboardItemsFTS"("clipboardItemsFTS") VALUES ('rebuild'))");
    });
}

} // namespace

void createOwnerOnlyFile(const QString &path)
{
    try {
        ensurePrivateFile(path);
    } catch (const PrivateFileError &error) {
        throw PersistenceError::database(QString::fromUtf8(error.what()));
    }
}

namespace {

std::shared_ptr<DatabaseWriter> open(bool inMemory)
{
    if (inMemory)
        return DatabaseQueue::inMemory(configuration());
    if (Dependencies::context() != DependencyContext::live)
        return DatabasePool::openTemporary(AppPaths::privateTemporaryBase(), configuration());
    const QString path = liveStoreURL();
    ensurePrivateFolder(QFileInfo(path).path());
    createOwnerOnlyFile(path);
    return DatabasePool::open(path, configuration());
}

} // namespace

QString liveStoreURL()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        throw PersistenceError::database(QStringLiteral("cannot find the user's data folder"));
    if (!QFileInfo(dataHome).isDir()) {
        try {
            ensurePrivateFolder(dataHome); // a new folder, created 0700
        } catch (const PrivateFolderError &error) {
            throw PersistenceError::database(QString::fromUtf8(error.what()));
        }
    }
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("Quorin.sqlite"));
}

DatabaseConfiguration configuration()
{
    DatabaseConfiguration configuration;
    configuration.foreignKeysEnabled = true;
    // The panel reads hundreds or thousands of item rows at once (a large
    // pinboard); through SQLite's 2 MB page cache of each connection they
    // cost a read call per page. Mapped, the pages are read in place from
    // the system's file cache, which all connections share.
    configuration.memoryMapSize = std::int64_t(256) << 20;
    // Four for the program's reads, and four more for the parts of a long
    // item's read (ClipboardRepository::forEachRepresentationInParts).
    configuration.maximumReaderCount = 8;
    // A deleted copy of a million files frees hundreds of megabytes: the
    // file gives them back rather than keep them for later copies.
    configuration.givesBackFreePages = true;
    // An older file's rewrite, which holds the writer for seconds, comes
    // once the program has made its start-up writes on the GUI thread.
    configuration.rewriteWaitsForAllow = true;
    return configuration;
}

DatabaseMigrator migrator()
{
    const QStringList v2{QStringLiteral("textContent"), QStringLiteral("title"), QStringLiteral("name")};
    const QStringList v3 = v2 + QStringList{QStringLiteral("summary")};
    const QStringList v4 = fullTextColumns();
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), runVersion1);
    migrator.registerMigration(QStringLiteral("v2_snippet_names"), addingColumns({QStringLiteral("name")}, v2));
    migrator.registerMigration(QStringLiteral("v3_snippet_summaries"), addingColumns({QStringLiteral("summary")}, v3));
    migrator.registerMigration(QStringLiteral("v4_link_metadata"),
                               addingColumns({QStringLiteral("linkTitle"), QStringLiteral("linkDescription"),
                                              QStringLiteral("linkImageURL"), QStringLiteral("linkSiteName")},
                                             v4));
    migrator.registerMigration(QStringLiteral("v5_recency_index_ascending"), recencyIndexAscending);
    migrator.registerMigration(QStringLiteral("v6_representation_types"), representationTypes);
    migrator.registerMigration(QStringLiteral("v7_pending_deletions"), pendingDeletions);
    migrator.registerMigration(QStringLiteral("v8_representation_types_of_long_items"), representationTypesOfLongItems);
    return migrator;
}

std::shared_ptr<DatabaseWriter> appDatabase(bool inMemory)
{
    try {
        std::shared_ptr<DatabaseWriter> database = open(inMemory);
        migrator().migrate(*database);
        mendFullTextIndex(*database, FullTextCheck::write);
        return database;
    } catch (...) {
        throw PersistenceError::from(std::current_exception());
    }
}

} // namespace quorin::AppDatabase

namespace quorin::AppDatabase {

QStringList fullTextColumns()
{
    return {QStringLiteral("textContent"), QStringLiteral("title"),     QStringLiteral("name"),
            QStringLiteral("summary"),     QStringLiteral("linkTitle"), QStringLiteral("linkDescription"),
            QStringLiteral("linkSiteName")};
}

bool mendFullTextIndex(DatabaseWriter &database, FullTextCheck check)
{
    const bool sound =
        check == FullTextCheck::write ? fullTextIndexTakesAWrite(database) : fullTextIndexIsSound(database);
    if (sound)
        return false;
    try {
        rebuildFullTextIndex(database);
    } catch (const std::exception &error) {
        qCCritical(lcDatabase).noquote() << "Could not rebuild the full-text index:" << error.what();
        return false;
    }
    qCWarning(lcDatabase) << "Rebuilt the damaged full-text index from the history's items.";
    return true;
}

} // namespace quorin::AppDatabase

namespace quorin::AppDatabase {

void forgetRepresentationTypes(Connection &connection, const QString &representationID)
{
    connection.execute(R"(DELETE FROM "itemRepresentationTypes"
WHERE "itemID" = (SELECT "itemID" FROM "itemRepresentations" WHERE "id" = ?))",
                       representationID);
}

bool mayComeFromADamagedFullTextIndex(const DatabaseError &error)
{
    return mayComeFromADamagedIndex(error);
}

} // namespace quorin::AppDatabase
