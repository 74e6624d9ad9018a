#include "Sync/Exchange/IncomingRecordWriter.h"

#include "Core/Logging.h"
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Persistence/AppDatabase.h"
#include "Sync/Exchange/ExchangeRows.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/RecordMerge.h"

#include <sqlite3.h>

namespace quorin::IncomingRecordWriter {

using namespace ExchangeRows;

namespace {

// The row here merged with the incoming record.
struct RowMerge {
    std::optional<LocalRow> local;
    QByteArray localDigest; // the digest of the row's BLOB, when it was read
    // A pruned row coming back whole keeps the change it had not sent.
    std::optional<LocalRow> pruned;
    MergeOutcome outcome;
};

// The statement that writes the merge into the row: an insert of every
// column, or an update of those the merge gives the row (none: nothing to
// write). A BLOB comes from the staged asset.
struct RowStatement {
    std::string sql;
    QList<DatabaseValue> values;
    // False when a staged asset is missing: its bytes come with the next
    // attempt.
    bool complete = true;
    bool writesBlob = false;
    std::optional<QByteArray> blobDigest;
};

bool isForeignKeyFailure(const DatabaseError &error)
{
    return error.extendedResultCode() == SQLITE_CONSTRAINT_FOREIGNKEY;
}

// Whether a deletion of the record `name` made here and not confirmed yet
// wins over an incoming save of it: such a save is skipped, and counts for
// nothing toward its item's content (none waits parked with its deletion
// queued: see SyncMetadata's "Parked").
bool deletionHereWins(Connection &connection, const QString &name)
{
    const std::optional<PendingChange> pending = SyncMetadata::pendingChange(connection, name);
    return pending && pending->kind == PendingChange::Kind::deletion;
}

// Whether `incoming` changes nothing here: a version known here (unless
// brought back), a pruned item, which comes back only whole, or a record whose
// deletion here the server has not confirmed yet (which wins). A parked
// copy no newer than it goes.
bool isSkipped(Connection &connection, const RecordMetadata &metadata, const IncomingRecord &incoming)
{
    const SyncRecord &record = incoming.record;
    const bool known = metadata.changeTag == record.changeTag && !incoming.broughtBack;
    const bool prunedItem = metadata.state == RecordState::pruned && record.type == itemsType && !incoming.broughtBack;
    const bool deletedHere = metadata.state == RecordState::deleted && deletionHereWins(connection, record.name);
    if (!known && !prunedItem && !deletedHere)
        return false;
    // The server holds a record deleted here that it was not known to hold
    // (its deletion fetched here earlier, then sent again elsewhere): the
    // deletion goes over this copy.
    if (deletedHere && !metadata.changeTag && !metadata.offered && record.changeTag) {
        RecordMetadata held = metadata;
        held.changeTag = record.changeTag;
        SyncMetadata::storeRecord(connection, held);
    }
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ? AND "changeTag" <= ?)", record.name,
                       record.changeTag.value_or(0));
    return true;
}

// Drops `record` when it is a representation, unknown here, of an item that
// a pin here kept against its deletion on the server and that goes to it
// again from here: the server holds it without its item, saved beside a
// save of the item that the deletion refused (the item's deletion came
// before it). It is no part of the item's content, which goes from here as
// this computer holds it: it is not applied, and its deletion goes (its
// sender's may too). Applied, the card would take a change that another
// computer gave up, and send it as its own. True when dropped.
bool dropLeftWithoutItem(Connection &connection, const IncomingRecord &incoming,
                         const std::optional<RecordMetadata> &metadata)
{
    const SyncRecord &record = incoming.record;
    if (record.type != representationsType || incoming.broughtBack || metadata)
        return false;
    const std::optional<QString> item = keyValue(record, QLatin1StringView("itemID"));
    const std::optional<RecordMetadata> parent =
        item ? SyncMetadata::record(connection, SyncRecord::recordName(*item, itemsType)) : std::nullopt;
    if (!parent || parent->state != RecordState::live || !parent->takenBack || parent->changeTag)
        return false;
    RecordMetadata gone;
    gone.name = record.name;
    gone.pk = SyncRows::parseName(record.name)->pk;
    gone.type = record.type;
    gone.parentPK = parent->pk;
    gone.changeTag = record.changeTag;
    gone.state = RecordState::deleted;
    SyncMetadata::storeRecord(connection, gone);
    SyncMetadata::queue(connection, record.name, PendingChange::Kind::deletion);
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", record.name);
    qCInfo(lcSync, "The sync record %s is held on the server without its item, which goes there again from here: it goes.",
           qPrintable(record.name));
    return true;
}

// Whether the item `incoming`, new here, does not have all its content yet:
// its representations here, parked or in `content` come to other than its
// byte size, or there is none. A parked one whose bytes are not staged
// counts for nothing: it waits too; so does one whose deletion here is still
// to go, which is skipped (none such is parked, and the batch's are left
// out). An item brought back whole comes with every representation the
// server holds of it: it waits only for one. One `held` waits (its content
// hash is checked once it is written: see RecordReceiver::applyBatch).
bool lacksContent(Connection &connection, const IncomingRecord &incoming, const std::optional<RecordMetadata> &metadata,
                  const ContentInBatch &content)
{
    const SyncRecord &record = incoming.record;
    if (record.type != itemsType || (metadata && metadata->state == RecordState::live))
        return false;
    if (incoming.held)
        return true;
    const std::optional<SyncValue> byteSize = record.value(QStringLiteral("byteSize"));
    const qint64 needed = byteSize && !incoming.broughtBack ? byteSize->toInteger().value_or(0) : 0;
    qint64 count = 0;
    qint64 bytes = 0;
    for (const Row &row : connection.query(R"(SELECT "count", "bytes" FROM "sync_waiting_content" WHERE "item" = ?
UNION ALL SELECT count(*), CAST(total(length("data")) AS INTEGER) FROM "main"."itemRepresentations"
WHERE "itemID" = ?)",
                                           record.name,
                                           metadata ? metadata->pk : SyncRows::parseName(record.name)->pk)) {
        count += row.integer(0);
        bytes += row.integer(1);
    }
    const QHash<QString, qint64> arriving = content.value(record.name);
    for (auto representation = arriving.cbegin(); representation != arriving.cend(); ++representation) {
        // Counted above when it is parked already (a parked one tried again).
        const bool parked =
            connection.query(R"(SELECT 1 FROM "sync_parked" WHERE "name" = ?)", representation.key()).next();
        // One whose deletion here is still to go does not come (see isSkipped).
        if (!parked && !deletionHereWins(connection, representation.key())) {
            ++count;
            bytes += representation.value();
        }
    }
    // More than its byte size: part of what waits belongs to a version of
    // its content before this one (its deletions come after the new
    // version's saves), and the card would show a mix of the two.
    return count == 0 || bytes < needed || (needed > 0 && bytes > needed);
}

// Whether `record`, merged into the live item row of `merge`, changed the
// item's content while this computer's own change of it had not gone (its
// columns differ from the server's copy known here, or its representations
// have queued changes): the card then holds both changes' representations,
// and its byte size and content hash are one side's. With no server copy
// known (one sent again whole), any other content is such a change.
bool mergesTwoContentChanges(Connection &connection, const SyncRecord &record, const RowMerge &merge,
                             const std::optional<SyncRecord> &known, const QString &pk)
{
    const auto content = [&](QLatin1StringView column) {
        const ColumnValue held = merge.local->value(QString(column));
        const auto *local = std::get_if<SyncValue>(&held);
        return std::tuple(record.value(column), local ? std::optional(*local) : std::nullopt,
                          known ? known->value(column) : std::nullopt);
    };
    const auto [incomingHash, localHash, knownHash] = content(QLatin1StringView("contentHash"));
    const auto [incomingSize, localSize, knownSize] = content(QLatin1StringView("byteSize"));
    if (incomingHash == localHash && incomingSize == localSize)
        return false;
    if (!known)
        return true;
    if (incomingHash == knownHash && incomingSize == knownSize)
        return false; // changed here only
    if (localHash != knownHash || localSize != knownSize)
        return true;
    // The queue in its order (CROSS JOIN keeps it the outer loop): an item
    // whose changes are going has them at its head.
    return connection
        .query(R"(SELECT 1 FROM "sync_pending" p CROSS JOIN "sync_records" m ON m."name" = p."name"
WHERE m."parentPK" = ? AND m."parentType" = 'clipboardItems' LIMIT 1)",
               pk)
        .next();
}

// An item's byte size and content hash say what its representations hold
// on the server, whatever their times: an item that a pin kept against its
// deletion goes to the server again as a new record with its own times,
// which may be older than those of the copy known here (a later edit made
// before the deletion, which its representations' deletions take away).
// So when this computer did not change the item's content (it holds the
// known copy's), the incoming record's content columns stand, rather than
// the known copy's newer ones, which would say content that is not there.
void takeServersContentColumns(const SyncRecord &record, const SyncRecord &known, const LocalRow &local,
                               MergeOutcome &outcome)
{
    const QStringList &columns = contentColumns();
    const auto localValue = [&](const QString &column) {
        const ColumnValue held = local.value(column);
        const auto *value = std::get_if<SyncValue>(&held);
        return value ? std::optional(*value) : std::nullopt;
    };
    const auto same = [&](const auto &value) {
        return std::all_of(columns.cbegin(), columns.cend(),
                           [&](const QString &column) { return value(column) == known.value(column); });
    };
    if (same([&](const QString &column) { return record.value(column); }) || !same(localValue))
        return;
    for (const QString &column : columns) {
        const QString time = SyncRecord::columnTimeKey(column);
        for (const QString &key : {column, time}) {
            if (const std::optional<SyncValue> value = record.value(key))
                outcome.merged.values.insert(key, *value);
            else
                outcome.merged.values.remove(key);
        }
        if (!outcome.columnsToWrite.contains(column))
            outcome.columnsToWrite.append(column);
    }
}

// `record` merged with the row whose stored id is `pk`; none when the row
// does not read.
std::optional<RowMerge> mergeWithRow(Connection &connection, const SyncTable &table, const SyncRecord &record,
                                     const std::optional<RecordMetadata> &metadata, const QString &pk)
{
    const std::optional<SyncRecord> known = metadata ? metadata->known() : std::nullopt;
    RowMerge merge;
    try {
        merge.local = SyncRows::read(
            connection, table, pk,
            metadata && metadata->state == RecordState::live ? metadata->dataDigest : std::nullopt, &merge.localDigest);
    } catch (const std::exception &error) {
        qCWarning(lcSync, "Cannot read %s to merge into it: %s", qPrintable(record.name), error.what());
        return std::nullopt;
    }
    if (!merge.local && metadata && metadata->prunedRow)
        merge.pruned = prunedRowOf(table, *metadata->prunedRow);
    const qint64 localTime = metadata ? metadata->modifiedAt : -1;
    merge.outcome = mergeIncomingRecord(table, record, known, merge.local ? merge.local : merge.pruned, localTime,
                                        metadata ? metadata->times : ColumnTimes{-1, {}});
    if (record.type == itemsType && merge.local && known)
        takeServersContentColumns(record, *known, *merge.local, merge.outcome);
    return merge;
}

// What the row takes for `column` from `scalar`; NULL for none.
DatabaseValue scalarValue(Connection &connection, const SyncTable &table, const SyncColumn &column,
                          const SyncValue *scalar)
{
    if (!scalar)
        return {};
    DatabaseValue stored = scalar->toSql(column.kind);
    // The row it refers to may have its id in upper case here.
    for (const SyncReference &reference : table.references()) {
        if (reference.column == column.name && std::holds_alternative<QString>(stored))
            stored = storedKey(connection, std::get<QString>(stored), reference.type);
    }
    return stored;
}

constexpr std::string_view valuePlaceholder = "?";
constexpr std::string_view assetPlaceholder = R"((SELECT "data" FROM "sync_assets" WHERE "digest" = ?))";

// Adds the value the row takes for `column` to `statement` and gives its
// placeholder; none when it is a staged asset that is missing.
std::optional<std::string_view> bindColumn(Connection &connection, const SyncTable &table, const SyncColumn &column,
                                           const RowMerge &merge, RowStatement &statement)
{
    const ColumnValue value = merge.pruned && !merge.outcome.columnsToWrite.contains(QString(column.name))
                                  ? merge.pruned->value(QString(column.name))
                                  : recordColumnValue(merge.outcome.merged, column);
    if (const auto *asset = std::get_if<AssetReference>(&value)) {
        if (!connection.query(R"(SELECT 1 FROM "sync_assets" WHERE "digest" = ?)", asset->digest).next())
            return std::nullopt;
        statement.values.append(asset->digest);
        statement.writesBlob = true;
        statement.blobDigest = asset->digest;
        return assetPlaceholder;
    }
    statement.values.append(scalarValue(connection, table, column, std::get_if<SyncValue>(&value)));
    return valuePlaceholder;
}

// Binds `column` while every column before it could be: once one cannot,
// the statement does not run and the rest need not be bound.
std::string_view bindWhileComplete(Connection &connection, const SyncTable &table, const SyncColumn &column,
                                   const RowMerge &merge, RowStatement &statement)
{
    const std::optional<std::string_view> placeholder =
        statement.complete ? bindColumn(connection, table, column, merge, statement) : std::nullopt;
    statement.complete = placeholder.has_value();
    return placeholder.value_or(valuePlaceholder);
}

RowStatement rowStatement(Connection &connection, const SyncTable &table, const QString &pk, const RowMerge &merge)
{
    RowStatement statement;
    if (!merge.local) {
        std::string columns, placeholders;
        for (const SyncColumn &column : table.columns()) {
            const std::string_view placeholder = bindWhileComplete(connection, table, column, merge, statement);
            columns += (columns.empty() ? "" : ", ") + quoted(column.name);
            placeholders.append(placeholders.empty() ? "" : ", ").append(placeholder);
        }
        statement.sql =
            "INSERT INTO \"main\"." + quoted(table.recordType()) + " (" + columns + ") VALUES (" + placeholders + ")";
    } else if (!merge.outcome.columnsToWrite.isEmpty()) {
        std::string assignments;
        for (const SyncColumn &column : table.columns()) {
            if (!merge.outcome.columnsToWrite.contains(QString(column.name)))
                continue;
            const std::string_view placeholder = bindWhileComplete(connection, table, column, merge, statement);
            assignments.append(assignments.empty() ? "" : ", ").append(quoted(column.name)).append(" = ");
            assignments.append(placeholder);
        }
        statement.sql = "UPDATE \"main\"." + quoted(table.recordType()) + " SET " + assignments + " WHERE \"id\" = ?";
        statement.values.append(pk);
    }
    return statement;
}

// Runs `statement`; none when it ran (or had nothing to write), otherwise
// what became of `record`.
std::optional<Applied> writeRow(Connection &connection, const SyncRecord &record, const RowStatement &statement)
{
    if (statement.sql.empty())
        return std::nullopt;
    try {
        connection.executeValues(std::string_view(statement.sql), statement.values);
    } catch (const DatabaseError &error) {
        if (!isForeignKeyFailure(error)) {
            qCWarning(lcSync, "Cannot apply the sync record %s: %s", qPrintable(record.name),
                      qPrintable(error.message()));
            return Applied::skipped;
        }
        // A parent has not arrived. One deleted here may still come back (a
        // computer that had it pinned sends it again whole); if not, the
        // record's own deletion follows, which drops it.
        park(connection, record);
        return Applied::parkedForParent;
    }
    return std::nullopt;
}

// The metadata of a row made from `record`, not changed here yet: its
// columns have the record's times, and the row the later of the record's
// and this computer's current time.
RecordMetadata newMetadata(Connection &connection, const SyncRecord &record, const SyncRows::RecordName &name,
                           const SyncRecord &merged)
{
    RecordMetadata metadata;
    metadata.name = record.name;
    metadata.pk = name.pk;
    metadata.type = record.type;
    metadata.modifiedAt = connection.query("SELECT quorin_sync_now_ns()")
                              .first([](const Row &row) { return row.integer(0); })
                              .value_or(0);
    metadata.times.base = merged.recordTime();
    return metadata;
}

// Stores what the row now holds of `record`: its server copy (K), times,
// parent and digest.
void storeApplied(Connection &connection, const SyncRecord &record, const SyncRows::RecordName &name,
                  const std::optional<RecordMetadata> &metadata, const RowMerge &merge, const RowStatement &statement)
{
    const SyncTable &table = *name.table;
    const MergeOutcome &outcome = merge.outcome;
    RecordMetadata stored = metadata ? *metadata : newMetadata(connection, record, name, outcome.merged);
    takeTimes(stored, outcome.merged, outcome.columnsToWrite);
    if (const auto parent = table.parentColumn()) {
        const std::optional<QString> key = keyValue(outcome.merged, *parent);
        stored.parentPK = key ? std::optional(storedKey(connection, *key, *table.parentType())) : std::nullopt;
    }
    stored.changeTag = record.changeTag;
    stored.knownBody = RecordCodec::encodeKeptBody(outcome.merged);
    stored.knownParent = outcome.merged.parentName;
    if (outcome.keptNewerValues) {
        // The server's copy holds older values than K had (a record sent
        // again whole by a computer that kept it, over its deletion): K is
        // the server's copy, and the newer values here go to it.
        stored.knownBody = RecordCodec::encodeKeptBody(record);
        stored.knownParent = record.parentName;
        SyncMetadata::queue(connection, record.name, PendingChange::Kind::save);
    }
    // A copy of an item kept against a deletion and sent again as new: the
    // server held it after that deletion (this computer's copy, its reply
    // lost, or another's), and a later deletion is of that copy.
    if (metadata && metadata->takenBack && !metadata->changeTag && record.type == itemsType)
        stored.takenBack = false;
    stored.state = RecordState::live;
    stored.prunedRow.reset();
    stored.contentHash.reset();
    if (merge.pruned && !SyncMetadata::pendingChange(connection, record.name))
        SyncMetadata::queue(connection, record.name, PendingChange::Kind::save); // its kept change still goes
    if (statement.writesBlob)
        stored.dataDigest = statement.blobDigest;
    else if (!merge.localDigest.isEmpty())
        stored.dataDigest = merge.localDigest;
    else if (!merge.local)
        stored.dataDigest = dataDigestOf(outcome.merged);
    stored.oversized = false;
    SyncMetadata::storeRecord(connection, stored);
}

} // namespace

Applied apply(Connection &connection, const IncomingRecord &incoming, const ContentInBatch &content)
{
    const SyncRecord &record = incoming.record;
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(record.name);
    if (!name)
        return Applied::skipped;
    const SyncTable &table = *name->table;
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, record.name);
    if (metadata && isSkipped(connection, *metadata, incoming))
        return Applied::skipped;
    if (dropLeftWithoutItem(connection, incoming, metadata))
        return Applied::skipped;
    if (lacksContent(connection, incoming, metadata, content)) {
        park(connection, record);
        return Applied::parkedForContent;
    }

    const QString pk = metadata ? metadata->pk : name->pk;
    const std::optional<RowMerge> merge = mergeWithRow(connection, table, record, metadata, pk);
    if (!merge)
        return Applied::skipped;
    // Noted, to be corrected once what both changes brought is here (see
    // RecordReceiver::finishFetch).
    if (record.type == itemsType && merge->local && metadata && metadata->state == RecordState::live
        && mergesTwoContentChanges(connection, record, *merge, metadata->known(), pk))
        connection.execute(R"(INSERT OR IGNORE INTO "sync_content_merged" ("item") VALUES (?))", record.name);
    const RowStatement statement = rowStatement(connection, table, pk, *merge);
    if (!statement.complete) {
        park(connection, record, true); // its bytes come with the next attempt
        return Applied::parkedForBytes;
    }
    // A representation changed in place leaves its item's largest row as it
    // was: the types kept beside the item (and beside another it moves to)
    // are read from the rows again.
    const bool inPlace = merge->local && !statement.sql.empty() && table.recordType() == representationsType;
    if (inPlace)
        AppDatabase::forgetRepresentationTypes(connection, pk);
    if (const std::optional<Applied> failed = writeRow(connection, record, statement))
        return *failed;
    if (inPlace)
        AppDatabase::forgetRepresentationTypes(connection, pk);
    storeApplied(connection, record, *name, metadata, *merge, statement);
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", record.name);
    return Applied::applied;
}

void park(Connection &connection, const SyncRecord &record, bool forBytes)
{
    const std::optional<QString> item = keyValue(record, QLatin1StringView("itemID"));
    const std::optional<QString> pinboard = keyValue(record, QLatin1StringView("pinboardID"));
    // Deleted first, not replaced: what waits for its item is counted as
    // rows come and go (see SyncMetadata.cpp), and a replace would not be.
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", record.name);
    connection.execute(R"(INSERT INTO "sync_parked"
("name", "type", "rank", "changeTag", "parentName", "body", "itemRef", "pinboardRef", "digest", "waitsForBytes")
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                       record.name, record.type, qint64(parkedRank(record.type)), record.changeTag.value_or(0),
                       record.parentName, RecordCodec::encodeBody(record),
                       item ? std::optional(SyncRecord::recordName(*item, itemsType)) : std::nullopt,
                       pinboard ? std::optional(SyncRecord::recordName(*pinboard, pinboardsType)) : std::nullopt,
                       dataDigestOf(record), qint64(forBytes));
}

} // namespace quorin::IncomingRecordWriter
