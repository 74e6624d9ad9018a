#include "Sync/Metadata/SyncStartupChecks.h"

#include "Core/Logging.h"
#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/OutgoingRecordBuilder.h"
#include "Sync/Records/SyncConstants.h"

namespace quorin::SyncStartupChecks {

namespace {

// Rows per write: short enough that a capture waiting for the writer never
// notices.
constexpr qint64 chunkSize = 500;
constexpr int compareChunkSize = 100;

// Tables in the order their records are queued: parents first.
QList<const SyncTable *> tablesInQueueOrder()
{
    QList<const SyncTable *> tables;
    for (const char *type : {"clipboardItems", "pinboards", "itemRepresentations", "pinboardEntries"})
        tables << SyncTable::forRecordType(QString::fromLatin1(type));
    return tables;
}

// The statement that gives metadata to the rows of `table` in a rowid range
// that have none, and names them.
std::string backfillSql(const SyncTable &table)
{
    const std::string type(table.recordType().data(), size_t(table.recordType().size()));
    const std::string parent =
        table.parentColumn()
            ? "t.\"" + std::string(table.parentColumn()->data(), size_t(table.parentColumn()->size())) + "\", '"
                  + std::string(table.parentType()->data(), size_t(table.parentType()->size())) + "'"
            : std::string("NULL, NULL");
    const std::string name = "lower(t.\"id\") || ':" + type + "'";
    return "INSERT INTO \"sync_records\" (\"name\", \"pk\", \"type\", \"zone\", \"owner\", \"parentPK\", "
           "\"parentType\", \"modifiedAt\", \"state\")\n"
           "SELECT "
           + name + ", t.\"id\", '" + type + "', '" + SyncConstants::zoneName + "', '" + SyncConstants::ownerName
           + "', " + parent + ", quorin_sync_now_ns(), 'live'\nFROM \"main\".\"" + type
           + "\" t WHERE t.rowid > ? AND t.rowid <= ?\n"
             "  AND NOT EXISTS (SELECT 1 FROM \"sync_records\" m WHERE m.\"name\" = "
           + name + ")\nRETURNING \"name\"";
}

bool stopped(const std::function<bool()> &stopRequested)
{
    return stopRequested && stopRequested();
}

// Runs `work` on the rows of `table` in rowid ranges of chunkSize rows, one
// write each, until the table ends or a stop is asked for.
void inChunks(DatabaseWriter &database, const std::string &table, const std::function<bool()> &stopRequested,
              const std::function<void(Connection &, qint64 after, qint64 last)> &work)
{
    const std::string end = "SELECT max(rowid) FROM (SELECT rowid FROM " + table
                            + " WHERE rowid > ? ORDER BY rowid LIMIT " + std::to_string(chunkSize) + ")";
    qint64 after = 0;
    while (!stopped(stopRequested)) {
        const std::optional<qint64> last = database.write(SyncCapture::writeTag(), [&](Connection &connection) {
            const auto last = connection.query(std::string_view(end), after).first([](const Row &row) {
                return row.isNull(0) ? std::nullopt : std::optional(row.integer(0));
            });
            if (!last || !*last)
                return std::optional<qint64>();
            work(connection, after, **last);
            return *last;
        });
        if (!last)
            return;
        after = *last;
    }
}

void backfill(DatabaseWriter &database, const std::function<bool()> &stopRequested)
{
    for (const SyncTable *table : tablesInQueueOrder()) {
        const std::string insert = backfillSql(*table);
        const std::string name =
            "\"main\".\"" + std::string(table->recordType().data(), size_t(table->recordType().size())) + '"';
        inChunks(database, name, stopRequested, [&](Connection &connection, qint64 after, qint64 last) {
            QStringList names;
            for (const Row &row : connection.query(std::string_view(insert), after, last))
                names << row.text(0);
            for (const QString &name : std::as_const(names)) {
                connection.execute(R"(UPDATE "sync_records" SET "baseTime" = "modifiedAt" WHERE "name" = ?)", name);
                SyncMetadata::queue(connection, name, PendingChange::Kind::save);
            }
        });
    }
}

// Rows removed while no capture was installed count as pruned here; an
// item among them gets the content hash of its server copy, so that a new
// copy of it takes its identity back.
void markUnrecordedRemovals(DatabaseWriter &database, const std::function<bool()> &stopRequested)
{
    std::vector<std::string> updates;
    for (const SyncTable &table : SyncTable::all()) {
        const std::string type(table.recordType().data(), size_t(table.recordType().size()));
        updates.push_back("UPDATE \"sync_records\" SET \"state\" = 'pruned', \"dataDigest\" = NULL\n"
                          "WHERE rowid > ? AND rowid <= ? AND \"state\" = 'live' AND \"type\" = '"
                          + type + "'\n  AND NOT EXISTS (SELECT 1 FROM \"main\".\"" + type
                          + "\" WHERE \"id\" = \"sync_records\".\"pk\")\nRETURNING \"name\"");
    }
    inChunks(database, "\"sync_records\"", stopRequested, [&](Connection &connection, qint64 after, qint64 last) {
        for (const std::string &update : updates) {
            QStringList names;
            for (const Row &row : connection.query(std::string_view(update), after, last))
                names << row.text(0);
            SyncMetadata::fillContentHashes(connection, names);
        }
    });
}

// Whether `metadata` is that of a representation whose fetched deletion is
// held back for its card (its item noted as holding replaced content): its
// server copy is forgotten on purpose, and nothing of it is to go. Sent
// again as unsent, it would bring the content an edit elsewhere replaced
// back into the card on the server.
bool deletionHeldBack(Connection &connection, const RecordMetadata &metadata)
{
    return metadata.type == QLatin1StringView("itemRepresentations") && !metadata.changeTag && !metadata.offered
        && metadata.parentPK
        && connection.query(R"(SELECT 1 FROM "sync_replaced_content" WHERE "item" = ?)", *metadata.parentPK).next();
}

// After an unclean end: a live row whose save was lost is queued again.
void queueUnsentChanges(DatabaseWriter &database, const std::function<bool()> &stopRequested)
{
    qint64 after = 0;
    while (!stopped(stopRequested)) {
        const std::optional<qint64> last = database.write(SyncCapture::writeTag(), [&](Connection &connection) {
            QList<std::pair<qint64, QString>> names;
            for (const Row &row : connection.query(R"(SELECT rowid, "name" FROM "sync_records"
WHERE rowid > ? AND "state" = 'live' ORDER BY rowid LIMIT ?)",
                                                   after, qint64(compareChunkSize)))
                names.append({row.integer(0), row.text(1)});
            if (names.isEmpty())
                return std::optional<qint64>();
            for (const auto &[rowid, name] : std::as_const(names)) {
                if (SyncMetadata::pendingChange(connection, name))
                    continue;
                const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
                const SyncTable *table = metadata ? SyncTable::forRecordType(metadata->type) : nullptr;
                if (!table || deletionHeldBack(connection, *metadata))
                    continue;
                try {
                    const std::optional<LocalRow> row = SyncRows::read(connection, *table, metadata->pk, std::nullopt);
                    const std::optional<SyncRecord> known = metadata->known();
                    const auto differs = [&] {
                        const OutgoingRecord outgoing = buildOutgoingRecord(*table, name, *row, known, metadata->times);
                        return outgoing.changed || !outgoing.supersededColumns.isEmpty();
                    };
                    if (row && (!known || differs()))
                        SyncMetadata::queue(connection, name, PendingChange::Kind::save);
                } catch (const std::exception &error) {
                    qCWarning(lcSync, "Cannot compare %s with its server copy: %s", qPrintable(name), error.what());
                }
            }
            return std::optional(names.back().first);
        });
        if (!last)
            break;
        after = *last;
    }
}

} // namespace

void run(DatabaseWriter &database, bool previousEndWasClean, const std::function<bool()> &stopRequested)
{
    backfill(database, stopRequested);
    markUnrecordedRemovals(database, stopRequested);
    if (previousEndWasClean)
        return;
    queueUnsentChanges(database, stopRequested);
    // So is the change a pruned row kept for sending.
    database.write(SyncCapture::writeTag(), [](Connection &connection) {
        connection.execute(R"(INSERT INTO "sync_pending" ("name", "kind")
SELECT "name", 'save' FROM "sync_records" WHERE "state" = 'pruned' AND "prunedRow" IS NOT NULL
  AND "name" NOT IN (SELECT "name" FROM "sync_pending"))");
    });
}

} // namespace quorin::SyncStartupChecks
