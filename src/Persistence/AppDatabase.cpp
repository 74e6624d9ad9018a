#include "Persistence/AppDatabase.h"

#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"
#include "Database/Connection.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"
#include "Dependencies/Dependencies.h"
#include "Persistence/PersistenceError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    return configuration;
}

DatabaseMigrator migrator()
{
    const QStringList v2{QStringLiteral("textContent"), QStringLiteral("title"), QStringLiteral("name")};
    const QStringList v3 = v2 + QStringList{QStringLiteral("summary")};
    const QStringList v4 =
        v3
        + QStringList{QStringLiteral("linkTitle"), QStringLiteral("linkDescription"), QStringLiteral("linkSiteName")};
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), runVersion1);
    migrator.registerMigration(QStringLiteral("v2_snippet_names"), addingColumns({QStringLiteral("name")}, v2));
    migrator.registerMigration(QStringLiteral("v3_snippet_summaries"), addingColumns({QStringLiteral("summary")}, v3));
    migrator.registerMigration(QStringLiteral("v4_link_metadata"),
                               addingColumns({QStringLiteral("linkTitle"), QStringLiteral("linkDescription"),
                                              QStringLiteral("linkImageURL"), QStringLiteral("linkSiteName")},
                                             v4));
    return migrator;
}

std::shared_ptr<DatabaseWriter> appDatabase(bool inMemory)
{
    try {
        std::shared_ptr<DatabaseWriter> database = open(inMemory);
        migrator().migrate(*database);
        return database;
    } catch (...) {
        throw PersistenceError::from(std::current_exception());
    }
}

} // namespace quorin::AppDatabase
