#include "Sync/Metadata/SyncMetadata.h"

#include "Core/Logging.h"
#include "Database/Connection.h"
#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseMigrator.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SyncConstants.h"
#include "Sync/Records/SyncTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <span>

namespace quorin::SyncMetadata {

namespace {

qint64 integer(Connection &connection, const char *sql)
{
    return connection.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(0);
}

// PRAGMA auto_vacuum: free pages kept until PRAGMA incremental_vacuum.
constexpr qint64 incrementalVacuum = 2;

const char *const version1[] = {
    R"(CREATE TABLE "quorin_sync"."sync_records" (
  "name" TEXT PRIMARY KEY NOT NULL,
  "pk" TEXT NOT NULL,
  "type" TEXT NOT NULL,
  "zone" TEXT NOT NULL,
  "owner" TEXT NOT NULL,
  "parentPK" TEXT,
  "parentType" TEXT,
  "changeTag" INTEGER,
  "knownBody" BLOB,
  "knownParent" TEXT,
  "share" BLOB,
  "modifiedAt" INTEGER NOT NULL,
  "state" TEXT NOT NULL,
  "dataDigest" BLOB,
  "oversized" INTEGER NOT NULL DEFAULT 0,
  "prunedRow" TEXT,
  "offered" INTEGER NOT NULL DEFAULT 0
))",
    R"(CREATE INDEX "quorin_sync"."sync_records_parentPK" ON "sync_records"("parentPK"))",
    R"(CREATE INDEX "quorin_sync"."sync_records_dataDigest" ON "sync_records"("dataDigest"))",
    R"(CREATE TABLE "quorin_sync"."sync_tables" (
  "tableName" TEXT PRIMARY KEY NOT NULL,
  "schemaSql" TEXT NOT NULL,
  "columns" TEXT NOT NULL
))",
    R"(CREATE TABLE "quorin_sync"."sync_state" (
  "key" TEXT PRIMARY KEY NOT NULL,
  "value" TEXT NOT NULL
))",
    R"(CREATE TABLE "quorin_sync"."sync_parked" (
  "name" TEXT PRIMARY KEY NOT NULL,
  "type" TEXT NOT NULL,
  "rank" INTEGER NOT NULL,
  "changeTag" INTEGER NOT NULL,
  "parentName" TEXT,
  "body" BLOB NOT NULL,
  "itemRef" TEXT,
  "pinboardRef" TEXT,
  "digest" BLOB
))",
    R"(CREATE INDEX "quorin_sync"."sync_parked_itemRef" ON "sync_parked"("itemRef"))",
    R"(CREATE INDEX "quorin_sync"."sync_parked_pinboardRef" ON "sync_parked"("pinboardRef"))",
    // One entry per record; its sequence orders the queue by the last change,
    // and is never used twice, so that a change queued anew is never taken for
    // the one that was sent.
    R"(CREATE TABLE "quorin_sync"."sync_pending" (
  "sequence" INTEGER PRIMARY KEY AUTOINCREMENT,
  "name" TEXT NOT NULL UNIQUE,
  "kind" TEXT NOT NULL
))",
    R"(CREATE TABLE "quorin_sync"."sync_assets" (
  "digest" BLOB PRIMARY KEY NOT NULL,
  "data" BLOB NOT NULL
))",
};

// Most records have no parent and no digest: indexing only the others spares
// every captured change a page of the metadata's log.
const char *const version2[] = {
    R"(DROP INDEX "quorin_sync"."sync_records_parentPK")",
    R"(CREATE INDEX "quorin_sync"."sync_records_parentPK" ON "sync_records"("parentPK")
  WHERE "parentPK" IS NOT NULL)",
    R"(DROP INDEX "quorin_sync"."sync_records_dataDigest")",
    R"(CREATE INDEX "quorin_sync"."sync_records_dataDigest" ON "sync_records"("dataDigest")
  WHERE "dataDigest" IS NOT NULL)",
};

// Each column's own modification time: "columnTimes" holds a JSON object of
// the columns changed since the row came, "baseTime" the time of the others.
// A row from before takes its row time for every column.
const char *const version3[] = {
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "columnTimes" TEXT)",
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "baseTime" INTEGER NOT NULL DEFAULT 0)",
    R"(UPDATE "quorin_sync"."sync_records" SET "baseTime" = "modifiedAt")",
};

// The content hash of an item pruned here, by which a new capture of the
// same content takes the item's identity back.
const char *const version4[] = {
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "contentHash" TEXT)",
    R"(CREATE INDEX "quorin_sync"."sync_records_prunedHash" ON "sync_records"("contentHash")
  WHERE "state" = 'pruned' AND "contentHash" IS NOT NULL)",
};

// A pruned item without a content hash (pruned before the hash was kept, or
// whose hash a later write of its metadata dropped) takes the one of its
// last known server copy.
void fillMissingContentHashes(Connection &connection)
{
    QStringList names;
    for (const Row &row : connection.query(R"(SELECT "name" FROM "quorin_sync"."sync_records"
WHERE "type" = 'clipboardItems' AND "state" = 'pruned' AND "contentHash" IS NULL AND "knownBody" IS NOT NULL)"))
        names << row.text(0);
    fillContentHashes(connection, names);
}

// A record that cannot be sent is set aside.
const char *const version6[] = {
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "setAside" INTEGER NOT NULL DEFAULT 0)",
};

// An item that a capture took back after a prune, until the server confirms it.
const char *const version7[] = {
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "takenBack" INTEGER NOT NULL DEFAULT 0)",
};

// The records set aside are a few among many: each completed exchange counts
// them and each start queues them again, inside a write of the history, by
// this index rather than by a scan of the whole table.
const char *const version8[] = {
    R"(CREATE INDEX "quorin_sync"."sync_records_setAside" ON "sync_records"("setAside") WHERE "setAside")",
};

// Each exchange asks the server where the records seen at the latest tags
// stand now (see AccountAndZone::startOverUnlessZoneAsSeen): a few rows of
// this index, rather than a sort of the whole table.
const char *const version9[] = {
    R"(CREATE INDEX "quorin_sync"."sync_records_changeTag" ON "sync_records"("changeTag")
  WHERE "changeTag" IS NOT NULL)",
};

// The changes seen last on the server, deletions included (see
// AccountAndZone::startOverUnlessZoneAsSeen). A metadata file from before
// starts with the records held here at the latest tags, without their
// digests.
const char *const version10[] = {
    R"(CREATE TABLE "quorin_sync"."sync_seen" (
  "name" TEXT PRIMARY KEY NOT NULL,
  "changeTag" INTEGER NOT NULL,
  "digest" BLOB
))",
    R"(INSERT INTO "quorin_sync"."sync_seen" ("name", "changeTag")
SELECT "name", "changeTag" FROM "quorin_sync"."sync_records" WHERE "changeTag" IS NOT NULL
ORDER BY "changeTag" DESC LIMIT 16)",
};

// What waits in sync_parked for each item's content: how many
// representations, and the bytes of those whose bytes are staged (see
// "Parked" in SyncMetadata.h). Kept by triggers as rows come and go and
// bytes are staged, so the check of whether an item new here has all its
// content reads one row, not every representation waiting for it.
const char *const version11[] = {
    R"(ALTER TABLE "quorin_sync"."sync_parked" ADD COLUMN "stagedBytes" INTEGER NOT NULL DEFAULT 0)",
    R"(CREATE INDEX "quorin_sync"."sync_parked_digest" ON "sync_parked"("digest") WHERE "digest" IS NOT NULL)",
    R"(CREATE TABLE "quorin_sync"."sync_waiting_content" (
  "item" TEXT PRIMARY KEY NOT NULL,
  "count" INTEGER NOT NULL,
  "bytes" INTEGER NOT NULL
))",
    R"(UPDATE "quorin_sync"."sync_parked"
SET "stagedBytes" = coalesce((SELECT length(a."data") FROM "quorin_sync"."sync_assets" a
  WHERE a."digest" = "sync_parked"."digest"), 0)
WHERE "type" = 'itemRepresentations' AND "itemRef" IS NOT NULL)",
    R"(INSERT INTO "quorin_sync"."sync_waiting_content" ("item", "count", "bytes")
SELECT "itemRef", count(*), sum("stagedBytes") FROM "quorin_sync"."sync_parked"
WHERE "type" = 'itemRepresentations' AND "itemRef" IS NOT NULL GROUP BY "itemRef")",
    R"(CREATE TRIGGER "quorin_sync"."sync_parked_waits" AFTER INSERT ON "sync_parked"
WHEN NEW."type" = 'itemRepresentations' AND NEW."itemRef" IS NOT NULL
BEGIN
  INSERT INTO "sync_waiting_content" ("item", "count", "bytes") VALUES (NEW."itemRef", 1, 0)
    ON CONFLICT ("item") DO UPDATE SET "count" = "count" + 1;
  UPDATE "sync_parked" SET "stagedBytes" = coalesce((SELECT length("data") FROM "sync_assets"
    WHERE "digest" = NEW."digest"), 0) WHERE rowid = NEW.rowid;
END)",
    R"(CREATE TRIGGER "quorin_sync"."sync_parked_staged" AFTER UPDATE OF "stagedBytes" ON "sync_parked"
WHEN NEW."type" = 'itemRepresentations' AND NEW."itemRef" IS NOT NULL
BEGIN
  UPDATE "sync_waiting_content" SET "bytes" = "bytes" + NEW."stagedBytes" - OLD."stagedBytes"
    WHERE "item" = NEW."itemRef";
END)",
    R"(CREATE TRIGGER "quorin_sync"."sync_parked_goes" AFTER DELETE ON "sync_parked"
WHEN OLD."type" = 'itemRepresentations' AND OLD."itemRef" IS NOT NULL
BEGIN
  UPDATE "sync_waiting_content" SET "count" = "count" - 1, "bytes" = "bytes" - OLD."stagedBytes"
    WHERE "item" = OLD."itemRef";
  DELETE FROM "sync_waiting_content" WHERE "item" = OLD."itemRef" AND "count" <= 0;
END)",
    R"(CREATE TRIGGER "quorin_sync"."sync_assets_staged" AFTER INSERT ON "sync_assets"
BEGIN
  UPDATE "sync_parked" SET "stagedBytes" = length(NEW."data")
    WHERE "digest" = NEW."digest" AND "type" = 'itemRepresentations' AND "itemRef" IS NOT NULL;
END)",
};

// The staged bytes that may no longer be needed, so that each batch drops
// those none of the parked records needs by looking at these alone, not at
// every staged or parked one: the bytes of each asset staged, and those of
// each parked record that leaves (see "Parked" in SyncMetadata.h). And the
// records parked because their bytes were not staged, which each batch tries
// again, marked and indexed so that finding them does not read the others.
const char *const version12[] = {
    R"(CREATE TABLE "quorin_sync"."sync_assets_released" ("digest" BLOB PRIMARY KEY NOT NULL) WITHOUT ROWID)",
    R"(INSERT INTO "quorin_sync"."sync_assets_released" ("digest") SELECT "digest" FROM "quorin_sync"."sync_assets")",
    R"(CREATE TRIGGER "quorin_sync"."sync_assets_release_staged" AFTER INSERT ON "sync_assets"
BEGIN
  INSERT OR IGNORE INTO "sync_assets_released" ("digest") VALUES (NEW."digest");
END)",
    R"(CREATE TRIGGER "quorin_sync"."sync_parked_releases" AFTER DELETE ON "sync_parked"
WHEN OLD."digest" IS NOT NULL
BEGIN
  INSERT OR IGNORE INTO "sync_assets_released" ("digest") VALUES (OLD."digest");
END)",
    R"(ALTER TABLE "quorin_sync"."sync_parked" ADD COLUMN "waitsForBytes" INTEGER NOT NULL DEFAULT 0)",
    R"(UPDATE "quorin_sync"."sync_parked" SET "waitsForBytes" = 1
WHERE "digest" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "quorin_sync"."sync_assets" a
  WHERE a."digest" = "sync_parked"."digest"))",
    R"(CREATE INDEX "quorin_sync"."sync_parked_waitsForBytes" ON "sync_parked"("waitsForBytes") WHERE "waitsForBytes")",
};

// A representation kept for a pin with the content a replacement was taking
// the place of (see RecordMetadata::superseded).
const char *const version13[] = {
    R"(ALTER TABLE "quorin_sync"."sync_records" ADD COLUMN "superseded" INTEGER NOT NULL DEFAULT 0)",
};

// The items that hold replaced content (representations whose fetched
// deletions are deferred, or superseded; see IncomingDeletions), noted as
// they come to, so that what drops that content looks at those items only,
// not at every representation held. A file from before starts with those it
// holds.
const char *const version14[] = {
    R"(CREATE TABLE "quorin_sync"."sync_replaced_content" ("item" TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID)",
    R"(INSERT OR IGNORE INTO "quorin_sync"."sync_replaced_content" ("item")
SELECT m."parentPK" FROM "quorin_sync"."sync_records" m
WHERE m."type" = 'itemRepresentations' AND m."parentPK" IS NOT NULL AND m."state" = 'live'
  AND (m."superseded" OR (m."changeTag" IS NULL AND NOT m."offered"
    AND NOT EXISTS (SELECT 1 FROM "quorin_sync"."sync_pending" p WHERE p."name" = m."name"))))",
};

// The items whose changes go across calls and have not all gone yet (see
// RecordSender): retention here holds them until they have (SyncCapture).
const char *const version15[] = {
    R"(CREATE TABLE "quorin_sync"."sync_unfinished_items" ("item" TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID)",
};

// The items whose content this computer merged from two changes made at
// once, to correct once what both brought is here (see
// RecordReceiver::finishFetch).
const char *const version16[] = {
    R"(CREATE TABLE "quorin_sync"."sync_content_merged" ("item" TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID)",
};

// A record whose deletion is queued here waits for nothing: that deletion
// wins over it (IncomingRecordWriter), so its parked copy goes, whoever
// queues the deletion, and what waits for an item counts only what will be
// written.
const char *const version17[] = {
    R"(DELETE FROM "quorin_sync"."sync_parked"
WHERE "name" IN (SELECT "name" FROM "quorin_sync"."sync_pending" WHERE "kind" = 'delete'))",
    R"(CREATE TRIGGER "quorin_sync"."sync_pending_deletion_unparks" AFTER INSERT ON "sync_pending"
WHEN NEW."kind" = 'delete'
BEGIN
  DELETE FROM "sync_parked" WHERE "name" = NEW."name";
END)",
};

// Nothing reads the records by their tag since the changes seen last are
// kept apart (sync_seen): the index only cost a write at each confirmation
// and a few bytes a record.
const char *const version18[] = {
    R"(DROP INDEX IF EXISTS "quorin_sync"."sync_records_changeTag")",
};

// A record removed here and on the server keeps no metadata (see
// RecordMetadata): a file from before drops the rows such records left, all
// but those whose deletion is still to go, queued or set aside.
const char *const version19[] = {
    R"(DELETE FROM "quorin_sync"."sync_records"
WHERE "state" = 'deleted' AND "changeTag" IS NULL AND NOT "setAside"
  AND "name" NOT IN (SELECT "name" FROM "quorin_sync"."sync_pending"))",
};

// The items pruned here that go across calls whose server copy is changing
// in part: it was not whole when a change elsewhere would have brought them
// back, or deletions of their pruned representations came. They stay pruned
// until it is whole (RecordReceiver::resurrect), whatever this computer
// forgets of their representations meanwhile.
const char *const version20[] = {
    R"(CREATE TABLE "quorin_sync"."sync_pruned_in_part" ("item" TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID)",
};

// The columns of a metadata row as readRecord reads them, spelled once for the
// two selects below; adjacent literals join at compile time.
#define QUORIN_RECORD_COLUMNS                                                                                          \
    R"("name", "pk", "type", "parentPK", "changeTag", "knownBody", "knownParent", "modifiedAt", "state",)"             \
    R"( "dataDigest", "oversized", "prunedRow", "offered", "baseTime",)"                                               \
    R"( (SELECT group_concat("key" || '=' || "value", ',') FROM json_each("columnTimes")), "contentHash",)"            \
    R"( "setAside", "takenBack", "superseded")"
constexpr char recordByName[] = "SELECT " QUORIN_RECORD_COLUMNS R"( FROM "sync_records" WHERE "name" = ?)";
constexpr char recordsByParent[] = "SELECT " QUORIN_RECORD_COLUMNS R"( FROM "sync_records" WHERE "parentPK" = ?)";
#undef QUORIN_RECORD_COLUMNS

// The JSON object of `times`' own times, or none.
std::optional<QString> ownTimesJson(const ColumnTimes &times)
{
    if (times.own.isEmpty())
        return std::nullopt;
    QStringList members;
    for (auto time = times.own.cbegin(); time != times.own.cend(); ++time)
        members << u'"' + time.key() + QStringLiteral("\":") + QString::number(time.value());
    return u'{' + members.join(u',') + u'}';
}

RecordState stateFromText(const QString &text)
{
    if (text == QLatin1StringView("deleted"))
        return RecordState::deleted;
    if (text == QLatin1StringView("pruned"))
        return RecordState::pruned;
    return RecordState::live;
}

template<typename T>
std::optional<T> optionalAt(const Row &row, int column, T (Row::*read)(int) const)
{
    return row.isNull(column) ? std::nullopt : std::optional((row.*read)(column));
}

RecordMetadata readRecord(const Row &row)
{
    RecordMetadata metadata;
    metadata.name = row.text(0);
    metadata.pk = row.text(1);
    metadata.type = row.text(2);
    metadata.parentPK = optionalAt(row, 3, &Row::text);
    metadata.changeTag = optionalAt(row, 4, &Row::integer);
    metadata.knownBody = optionalAt(row, 5, &Row::bytes);
    metadata.knownParent = optionalAt(row, 6, &Row::text);
    metadata.modifiedAt = row.integer(7);
    metadata.state = stateFromText(row.text(8));
    metadata.dataDigest = optionalAt(row, 9, &Row::bytes);
    metadata.oversized = row.integer(10) != 0;
    metadata.prunedRow = optionalAt(row, 11, &Row::text);
    metadata.offered = row.integer(12) != 0;
    metadata.times.base = row.integer(13);
    if (!row.isNull(14))
        metadata.times.own = ColumnTimes::parseOwn(row.text(14));
    metadata.contentHash = optionalAt(row, 15, &Row::text);
    metadata.setAside = row.integer(16) != 0;
    metadata.takenBack = row.integer(17) != 0;
    metadata.deletionFetched = row.integer(17) == 2;
    metadata.superseded = row.integer(18) != 0;
    return metadata;
}

PendingChange readPending(const Row &row)
{
    return {row.integer(0), row.text(1),
            row.text(2) == QLatin1StringView("delete") ? PendingChange::Kind::deletion : PendingChange::Kind::save};
}

} // namespace

} // namespace quorin::SyncMetadata

namespace quorin {

std::optional<SyncRecord> RecordMetadata::known() const
{
    if (!changeTag || !knownBody)
        return std::nullopt;
    SyncRecord identity;
    identity.type = type;
    identity.name = name;
    identity.parentName = knownParent;
    identity.changeTag = changeTag;
    return RecordCodec::decodeKept(std::move(identity), *knownBody);
}

} // namespace quorin

namespace quorin::SyncMetadata {

QString pathFor(const QString &historyPath)
{
    if (historyPath == QLatin1StringView(":memory:"))
        return historyPath;
    const QFileInfo history(historyPath);
    return history.dir().filePath(u'.' + history.completeBaseName() + QStringLiteral(".metadata-")
                                  + QLatin1StringView(SyncConstants::containerIdentifier) + QStringLiteral(".sqlite"));
}

DatabaseMigrator migrator()
{
    DatabaseMigrator migrator{QLatin1StringView(schema)};
    const auto add = [&migrator](const char *identifier, std::span<const char *const> statements) {
        migrator.registerMigration(
            QString::fromLatin1(identifier),
            [statements](Connection &connection) {
                for (const char *statement : statements)
                    connection.executeScript(statement);
            },
            DatabaseMigrator::ForeignKeyChecks::immediate);
    };
    add("sync_v1", version1);
    add("sync_v2", version2);
    add("sync_v3", version3);
    add("sync_v4", version4);
    migrator.registerMigration(QStringLiteral("sync_v5"), fillMissingContentHashes,
                               DatabaseMigrator::ForeignKeyChecks::immediate);
    add("sync_v6", version6);
    add("sync_v7", version7);
    add("sync_v8", version8);
    add("sync_v9", version9);
    add("sync_v10", version10);
    add("sync_v11", version11);
    add("sync_v12", version12);
    add("sync_v13", version13);
    add("sync_v14", version14);
    add("sync_v15", version15);
    add("sync_v16", version16);
    add("sync_v17", version17);
    add("sync_v18", version18);
    add("sync_v19", version19);
    add("sync_v20", version20);
    return migrator;
}

bool isAttached(Connection &connection)
{
    for (const Row &row : connection.query("PRAGMA database_list")) {
        if (row.text(1) == QLatin1StringView(schema))
            return true;
    }
    return false;
}

void attach(Connection &connection, const QString &path)
{
    const bool inMemory = path == QLatin1StringView(":memory:");
    try {
        if (!inMemory)
            AppDatabase::createOwnerOnlyFile(path);
        connection.execute("ATTACH DATABASE ? AS \"quorin_sync\"", path);
    } catch (const std::exception &error) {
        throw SyncMetadataError(
            QStringLiteral("Cannot attach the sync metadata %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
    try {
        // A new file keeps the pages its deletions free until they are
        // given back (see giveBackFreePages); one made before is rewritten
        // so once, after the start (rewriteToGiveBackSpace).
        if (integer(connection, "PRAGMA \"quorin_sync\".page_count") == 0)
            connection.executeScript("PRAGMA \"quorin_sync\".auto_vacuum = INCREMENTAL");
        if (!inMemory) {
            const auto mode = connection.query("PRAGMA \"quorin_sync\".journal_mode = WAL").first([](const Row &row) {
                return row.text(0);
            });
            if (!mode || mode->compare(QLatin1StringView("wal"), Qt::CaseInsensitive) != 0)
                throw SyncMetadataError(QStringLiteral("cannot use write-ahead logging"));
            connection.executeScript("PRAGMA \"quorin_sync\".synchronous = NORMAL");
            // Read through the connection's page cache, not a map of the
            // file: a send of a long list reads the metadata of every record,
            // which a map would keep resident (as much of it as the map
            // holds), on top of the history's own.
            connection.executeScript("PRAGMA \"quorin_sync\".mmap_size = 0");
            // After a checkpoint the log begins anew cut back to the
            // history's bound, rather than keeping the size of the largest
            // write it ever took (a long list's).
            const std::string limit = "PRAGMA \"quorin_sync\".journal_size_limit = "
                                      + std::to_string(DatabaseConfiguration().writeAheadLogSizeLimit);
            connection.executeScript(std::string_view(limit));
        }
        migrator().migrate(connection);
    } catch (const std::exception &error) {
        try {
            connection.execute("DETACH DATABASE \"quorin_sync\"");
        } catch (const DatabaseError &) {}
        throw SyncMetadataError(
            QStringLiteral("Cannot open the sync metadata %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
}

std::optional<RecordMetadata> record(Connection &connection, const QString &name)
{
    return connection.query(recordByName, name).first(readRecord);
}

QList<RecordMetadata> children(Connection &connection, const QString &parentPK)
{
    QList<RecordMetadata> records;
    for (const Row &row : connection.query(recordsByParent, parentPK))
        records.append(readRecord(row));
    return records;
}

void storeRecord(Connection &connection, const RecordMetadata &metadata)
{
    const SyncTable *table = SyncTable::forRecordType(metadata.type);
    const std::optional<QString> parentType =
        table && table->parentType() ? std::optional(QString(*table->parentType())) : std::nullopt;
    connection.execute(
        R"(INSERT OR REPLACE INTO "sync_records" ("name", "pk", "type", "zone", "owner", "parentPK", "parentType",
  "changeTag", "knownBody", "knownParent", "modifiedAt", "state", "dataDigest", "oversized", "prunedRow",
  "offered", "baseTime", "columnTimes", "contentHash", "setAside", "takenBack", "superseded")
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
        metadata.name, metadata.pk, metadata.type, SyncConstants::zoneName, SyncConstants::ownerName, metadata.parentPK,
        metadata.parentPK ? parentType : std::nullopt, metadata.changeTag, metadata.knownBody, metadata.knownParent,
        metadata.modifiedAt, stateText(metadata.state), metadata.dataDigest, qint64(metadata.oversized ? 1 : 0),
        metadata.prunedRow, qint64(metadata.offered ? 1 : 0), metadata.times.base, ownTimesJson(metadata.times),
        metadata.contentHash, qint64(metadata.setAside ? 1 : 0),
        qint64(metadata.takenBack ? (metadata.deletionFetched ? 2 : 1) : 0), qint64(metadata.superseded ? 1 : 0));
}

void fillContentHashes(Connection &connection, const QStringList &names)
{
    for (const QString &name : names) {
        // Only the columns it needs: a migration runs it on the columns of its time.
        const std::optional<QByteArray> body =
            connection
                .query(R"(SELECT "knownBody" FROM "sync_records" WHERE "name" = ? AND "type" = 'clipboardItems'
  AND "contentHash" IS NULL AND "knownBody" IS NOT NULL)",
                       name)
                .first([](const Row &row) { return row.bytes(0); });
        if (!body)
            continue;
        SyncRecord identity;
        identity.type = QStringLiteral("clipboardItems");
        identity.name = name;
        std::optional<SyncValue> hash;
        try {
            hash = RecordCodec::decodeKept(std::move(identity), *body).value(QStringLiteral("contentHash"));
        } catch (const std::exception &) {
            continue; // a copy this version cannot read: the item is not taken back
        }
        if (hash && hash->toText())
            connection.execute(R"(UPDATE "sync_records" SET "contentHash" = ? WHERE "name" = ?)", *hash->toText(),
                               name);
    }
}

void forgetRecord(Connection &connection, const QString &name)
{
    connection.execute(R"(DELETE FROM "sync_records" WHERE "name" = ?)", name);
    connection.execute(R"(DELETE FROM "sync_pending" WHERE "name" = ?)", name);
}

std::optional<QString> state(Connection &connection, const char *key)
{
    return connection.query(R"(SELECT "value" FROM "sync_state" WHERE "key" = ?)", key).first([](const Row &row) {
        return row.text(0);
    });
}

void setState(Connection &connection, const char *key, const std::optional<QString> &value)
{
    if (value)
        connection.execute(R"(INSERT OR REPLACE INTO "sync_state" ("key", "value") VALUES (?, ?))", key, *value);
    else
        connection.execute(R"(DELETE FROM "sync_state" WHERE "key" = ?)", key);
}

QList<PendingChange> pendingChanges(Connection &connection, int limit)
{
    QList<PendingChange> changes;
    for (const Row &row : connection.query(
             R"(SELECT "sequence", "name", "kind" FROM "sync_pending" ORDER BY "sequence" LIMIT ?)", qint64(limit)))
        changes.append(readPending(row));
    return changes;
}

std::optional<PendingChange> pendingChange(Connection &connection, const QString &name)
{
    return connection.query(R"(SELECT "sequence", "name", "kind" FROM "sync_pending" WHERE "name" = ?)", name)
        .first(readPending);
}

void queue(Connection &connection, const QString &name, PendingChange::Kind kind)
{
    connection.execute(R"(DELETE FROM "sync_pending" WHERE "name" = ?)", name);
    connection.execute(R"(INSERT INTO "sync_pending" ("name", "kind") VALUES (?, ?))", name,
                       kind == PendingChange::Kind::deletion ? "delete" : "save");
}

void dequeue(Connection &connection, const QString &name, std::optional<qint64> sequence)
{
    if (sequence)
        connection.execute(R"(DELETE FROM "sync_pending" WHERE "name" = ? AND "sequence" = ?)", name, *sequence);
    else
        connection.execute(R"(DELETE FROM "sync_pending" WHERE "name" = ?)", name);
}

void noteUnfinishedItem(Connection &connection, const QString &itemName)
{
    connection.execute(R"(INSERT OR IGNORE INTO "sync_unfinished_items" ("item") VALUES (?))", itemName);
}

qint64 pendingCount(Connection &connection)
{
    return connection.query(R"(SELECT count(*) FROM "sync_pending")")
        .first([](const Row &row) { return row.integer(0); })
        .value_or(0);
}

void noteSeen(Connection &connection, QList<SeenRecord> seen)
{
    std::sort(seen.begin(), seen.end(), [](const SeenRecord &a, const SeenRecord &b) { return a.tag > b.tag; });
    for (const SeenRecord &record : seen.first(std::min<qsizetype>(seen.size(), seenChangesKept)))
        connection.execute(R"(INSERT INTO "sync_seen" ("name", "changeTag", "digest") VALUES (?, ?, ?)
ON CONFLICT ("name") DO UPDATE SET "changeTag" = excluded."changeTag", "digest" = excluded."digest"
WHERE excluded."changeTag" >= "sync_seen"."changeTag")",
                           record.name, record.tag,
                           record.digest.isEmpty() ? std::nullopt : std::optional(record.digest));
    connection.execute(R"(DELETE FROM "sync_seen" WHERE "name" NOT IN
(SELECT "name" FROM "sync_seen" ORDER BY "changeTag" DESC LIMIT ?))",
                       qint64(seenChangesKept));
}

QList<SeenRecord> lastSeen(Connection &connection)
{
    QList<SeenRecord> seen;
    for (const Row &row :
         connection.query(R"(SELECT "name", "changeTag", "digest" FROM "sync_seen" ORDER BY "changeTag" DESC)"))
        seen.append({row.text(0), row.integer(1), row.isNull(2) ? QByteArray() : row.bytes(2)});
    return seen;
}

void forgetServerCopies(Connection &connection)
{
    // A pruned row keeps its server copy: what it knew of it (the values,
    // not their sealing) tells a copy that was merely sealed anew from one
    // changed elsewhere.
    connection.execute(
        R"(UPDATE "quorin_sync"."sync_records" SET "knownBody" = NULL, "knownParent" = NULL WHERE "state" <> 'pruned')");
    connection.execute(R"(DELETE FROM "quorin_sync"."sync_parked")");
    connection.execute(R"(DELETE FROM "quorin_sync"."sync_seen")");
    setState(connection, changeTokenKey, std::nullopt);
    // Parents first: a child waits until the server has its parents.
    connection.execute(R"(INSERT INTO "sync_pending" ("name", "kind")
SELECT "name", 'save' FROM "sync_records"
WHERE "state" = 'live' AND NOT "oversized" AND "name" NOT IN (SELECT "name" FROM "sync_pending")
ORDER BY "parentPK" IS NOT NULL, rowid)");
}

bool rewriteToGiveBackSpace(Connection &connection)
{
    if (integer(connection, "PRAGMA \"quorin_sync\".auto_vacuum") == incrementalVacuum)
        return false;
    // VACUUM rewrites the file whole, each table's rows with their rowids,
    // in the mode just asked for.
    qCInfo(lcSync, "Rewriting the sync metadata to give back the space its deletions free");
    connection.executeScript("PRAGMA \"quorin_sync\".auto_vacuum = INCREMENTAL");
    connection.executeScript("VACUUM \"quorin_sync\"");
    return true;
}

qint64 giveBackFreePages(Connection &connection)
{
    const DatabaseConfiguration bounds;
    if (integer(connection, "PRAGMA \"quorin_sync\".auto_vacuum") != incrementalVacuum)
        return 0;
    const qint64 free = integer(connection, "PRAGMA \"quorin_sync\".freelist_count");
    if (free <= bounds.freePagesKept)
        return 0;
    // The free pages at the file's end are cut off, and the pages in use
    // nearest to its end move down into free ones.
    const std::string step = "PRAGMA \"quorin_sync\".incremental_vacuum("
                             + std::to_string(std::min<qint64>(bounds.freePagesPerStep, free - bounds.freePagesKept))
                             + ")";
    connection.executeScript(std::string_view(step));
    return free - integer(connection, "PRAGMA \"quorin_sync\".freelist_count");
}

void cutLog(Connection &connection, bool always)
{
    QString file;
    for (const Row &row : connection.query("PRAGMA database_list")) {
        if (row.text(1) == QLatin1StringView(schema))
            file = row.text(2);
    }
    if (file.isEmpty()
        || (!always
            && QFileInfo(file + QStringLiteral("-wal")).size() <= DatabaseConfiguration().writeAheadLogSizeLimit))
        return;
    connection.query("PRAGMA \"quorin_sync\".wal_checkpoint(TRUNCATE)").next();
}

void erase(Connection &connection)
{
    for (const char *statement :
         {R"(DELETE FROM "quorin_sync"."sync_records")",
          R"(DELETE FROM "quorin_sync"."sync_state" WHERE "key" <> 'stampResidue')",
          R"(DELETE FROM "quorin_sync"."sync_parked")", R"(DELETE FROM "quorin_sync"."sync_pending")",
          R"(DELETE FROM "quorin_sync"."sync_seen")", R"(DELETE FROM "quorin_sync"."sync_assets")",
          R"(DELETE FROM "quorin_sync"."sync_assets_released")",
          R"(DELETE FROM "quorin_sync"."sync_replaced_content")",
          R"(DELETE FROM "quorin_sync"."sync_unfinished_items")",
          R"(DELETE FROM "quorin_sync"."sync_content_merged")",
          R"(DELETE FROM "quorin_sync"."sync_pruned_in_part")"})
        connection.execute(statement);
}

QString stateText(RecordState state)
{
    switch (state) {
    case RecordState::live:
        break;
    case RecordState::deleted:
        return QStringLiteral("deleted");
    case RecordState::pruned:
        return QStringLiteral("pruned");
    }
    return QStringLiteral("live");
}

} // namespace quorin::SyncMetadata
