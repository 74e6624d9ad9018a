/*
 * Helpers the exchange uses over the history and the sync metadata: orderings of the record types,
 * a pruned row's conversion to and from compact JSON, merging of record times, lookups of stored
 * keys and of an item's queued changes, and checks of an item's content (byte total and sorted
 * hash) against what its row says. Most take an open Connection and read or write both the main
 * tables and the sync_* tables within the caller's transaction. Two routines deal with items the
 * history's retention pruned. leaveIncompletePrunedItem handles an item some of whose
 * representations were pruned unsent, and deleteKeptPrunedItem handles an item the server had
 * deleted. Both requeue or forget the item's records through SyncMetadata.
 */
#include "Sync/Exchange/ExchangeRows.h"

#include "Core/Logging.h"
#include "Database/Connection.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/SortedContentHash.h"
#include "Sync/Exchange/RecordSender.h"
#include "Sync/Records/RecordMerge.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quorin::ExchangeRows {

// Items rank 0, pinboards 1, representations 2 and any other type 3, so
// sendRank(representationsType) is 2.
int sendRank(QStringView type)
{
    if (type == itemsType)
        return 0;
    if (type == pinboardsType)
        return 1;
    if (type == representationsType)
        return 2;
    return 3;
}

// Same as sendRank except that representations (1) come before pinboards (2).
int parkedRank(QStringView type)
{
    if (type == itemsType)
        return 0;
    if (type == representationsType)
        return 1;
    if (type == pinboardsType)
        return 2;
    return 3;
}

// The reverse of sendRank: items 3, pinboards 2, representations 1 and other types 0.
int deletionRank(QStringView type)
{
    return 3 - sendRank(type);
}

// Wraps the name in double quotes as an SQL identifier, so itemID becomes "itemID".
std::string quoted(QLatin1StringView name)
{
    return '"' + std::string(name.data(), size_t(name.size())) + '"';
}

// None when the record lacks the column or its value has no text form.
std::optional<QString> keyValue(const SyncRecord &record, QLatin1StringView column)
{
    const std::optional<SyncValue> value = record.value(QString(column));
    return value ? value->toText() : std::nullopt;
}

// The digest of the first asset in the map's iteration order, since the loop returns on its first
// pass; none when the record has no asset.
std::optional<QByteArray> dataDigestOf(const SyncRecord &record)
{
    for (auto asset = record.assets.cbegin(); asset != record.assets.cend(); ++asset)
        return asset->digest;
    return std::nullopt;
}

// Reads the JSON that prunedRowJson writes, and gives none when the text is not a JSON object or
// the object is empty. Every column of the table gets an entry. A string or number is read back
// through SyncValue::fromSql with the column's kind, and numbers are truncated from double to
// qint64. Null, a missing key or a value fromSql rejects becomes an empty ColumnValue.
std::optional<LocalRow> prunedRowOf(const SyncTable &table, const QString &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    if (object.isEmpty())
        return std::nullopt;
    LocalRow row;
    for (const SyncColumn &column : table.columns()) {
        const QJsonValue value = object.value(QString(column.name));
        DatabaseValue stored;
        if (value.isString())
            stored = value.toString();
        else if (value.isDouble())
            stored = qint64(value.toDouble());
        const std::optional<SyncValue> read = SyncValue::fromSql(stored, column.kind);
        row.columns.insert(QString(column.name), read ? ColumnValue(*read) : ColumnValue());
    }
    return row;
}

// Writes every table column as text, integer or null, according to its SQL form. A column the row
// lacks, or holds no scalar for, is written as null.
QString prunedRowJson(const SyncTable &table, const LocalRow &row)
{
    QJsonObject object;
    for (const SyncColumn &column : table.columns()) {
        const ColumnValue value = row.value(QString(column.name));
        const auto *scalar = std::get_if<SyncValue>(&value);
        const DatabaseValue stored = scalar ? scalar->toSql(column.kind) : DatabaseValue();
        if (const auto *text = std::get_if<QString>(&stored))
            object.insert(QString(column.name), *text);
        else if (const auto *integer = std::get_if<qint64>(&stored))
            object.insert(QString(column.name), *integer);
        else
            object.insert(QString(column.name), QJsonValue::Null);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Only raises values: times that are already later are kept, so taking an older record's times
// changes nothing.
void takeTimes(RecordMetadata &metadata, const SyncRecord &record, const QStringList &columns)
{
    metadata.modifiedAt = std::max(metadata.modifiedAt, record.recordTime());
    for (const QString &column : columns)
        metadata.times.raise(column, record.columnTime(column));
}

// Falls back to `pk` itself when sync_records has no record of that name.
QString storedKey(Connection &connection, const QString &pk, QLatin1StringView type)
{
    return connection
        .query(R"(SELECT "pk" FROM "sync_records" WHERE "name" = ?)", SyncRecord::recordName(pk, QString(type)))
        .first([](const Row &row) { return row.text(0); })
        .value_or(pk);
}

QString storedPK(Connection &connection, const SyncRows::RecordName &name)
{
    return storedKey(connection, name.pk, name.table->recordType());
}

// None when no representation row has this id.
std::optional<QString> itemOfRepresentation(Connection &connection, const QString &pk)
{
    return connection.query(R"(SELECT "itemID" FROM "main"."itemRepresentations" WHERE "id" = ?)", pk)
        .first([](const Row &row) { return row.text(0); });
}

// Returns the item's own queued changes and those of every record whose parent is this item, in
// queue order (ORDER BY 1 sorts on sequence). A kind of 'delete' becomes a deletion, and any other
// kind a save.
QList<PendingChange> pendingOfItem(Connection &connection, const QString &item)
{
    QList<PendingChange> entries;
    for (const Row &row : connection.query(R"(SELECT "sequence", "name", "kind" FROM "sync_pending" WHERE "name" = ?
UNION ALL
SELECT p."sequence", p."name", p."kind" FROM "sync_records" m JOIN "sync_pending" p ON p."name" = m."name"
WHERE m."parentPK" = ? AND m."parentType" = 'clipboardItems'
ORDER BY 1)",
                                           SyncRecord::recordName(item, itemsType), item))
        entries.append(
            {row.integer(0), row.text(1),
             row.text(2) == QLatin1StringView("delete") ? PendingChange::Kind::deletion : PendingChange::Kind::save});
    return entries;
}

// The item columns that survive narrowing. byteSize and contentHash describe content, so they are
// not among them.
bool isSetOnTheItem(QStringView column)
{
    static const QLatin1StringView columns[] = {
        QLatin1StringView("name"),         QLatin1StringView("summary"),   QLatin1StringView("firstCopiedAt"),
        QLatin1StringView("lastCopiedAt"), QLatin1StringView("copyCount"),
    };
    return std::find(std::begin(columns), std::end(columns), column) != std::end(columns);
}

const QStringList &contentColumns()
{
    static const QStringList columns{QStringLiteral("byteSize"), QStringLiteral("contentHash")};
    return columns;
}

// Every representation's bytes count towards the total, thumbnail included, but only non-thumbnail
// types and their bytes go into the hash. Casting uti to BLOB makes ORDER BY compare raw bytes, so
// the rows reach the hash sorted by type, then data.
HeldContent heldContent(Connection &connection, const QString &item)
{
    // In the hash's order: the types and bytes compare as unsigned bytes, as
    // SQLite's BINARY text and its BLOBs do, a prefix first.
    HeldContent held;
    SortedContentHash hash;
    const QByteArray thumbnail(PasteboardTypeID::thumbnail.data(), PasteboardTypeID::thumbnail.size());
    for (const Row &row : connection.query(R"(SELECT CAST("uti" AS BLOB), "data" FROM "main"."itemRepresentations"
WHERE "itemID" = ? ORDER BY "uti", "data")",
                                           item)) {
        const QByteArray type = row.bytes(0);
        const QByteArray bytes = row.bytes(1);
        held.bytes += bytes.size();
        if (type != thumbnail)
            hash.add(type, bytes);
    }
    held.hash = hash.finish();
    return held;
}

namespace {

// What the item whose stored id is `item` holds when it says otherwise;
// none when it says what it holds or is not here.
std::optional<HeldContent> unsaidContent(Connection &connection, const QString &item)
{
    const std::optional<std::pair<qint64, QString>> says =
        connection.query(R"(SELECT "byteSize", "contentHash" FROM "main"."clipboardItems" WHERE "id" = ?)", item)
            .first([](const Row &row) { return std::pair(row.integer(0), row.text(1)); });
    if (!says)
        return std::nullopt;
    HeldContent held = heldContent(connection, item);
    // The item says what it holds only when both byteSize and contentHash equal the computed
    // values; any difference returns the computed content.
    if (says->first == held.bytes && says->second == held.hash)
        return std::nullopt;
    return held;
}

} // namespace

// True when the copy holds the item and at least one representation, and the representations' data
// asset sizes add up to the item's byteSize. A byteSize of 0 accepts any sizes, and a missing or
// non-integer one counts as 0. For example, byteSize 100 with assets of 60 and 40 passes, but 60
// alone fails.
bool wholeOnServer(const QString &item, const QList<SyncRecord> &copy)
{
    std::optional<qint64> byteSize;
    qint64 count = 0;
    qint64 bytes = 0;
    for (const SyncRecord &record : copy) {
        if (record.name == item) {
            const std::optional<SyncValue> value = record.value(QStringLiteral("byteSize"));
            byteSize = value ? value->toInteger().value_or(0) : 0;
        } else if (record.type == representationsType) {
            ++count;
            bytes += record.assets.value(QStringLiteral("data")).size;
        }
    }
    return byteSize && count > 0 && (*byteSize == 0 || bytes == *byteSize);
}

bool holdsWhatItSays(Connection &connection, const QString &item)
{
    return !unsaidContent(connection, item).has_value();
}

// True only when the row differed and was rewritten with the computed values.
bool sayWhatItHolds(Connection &connection, const QString &item)
{
    const std::optional<HeldContent> held = unsaidContent(connection, item);
    if (!held)
        return false;
    connection.execute(R"(UPDATE "main"."clipboardItems" SET "byteSize" = ?, "contentHash" = ? WHERE "id" = ?)",
                       held->bytes, held->hash, item);
    return true;
}

// True when the item is already noted. Otherwise only a pruned record is noted, and only when the
// larger of the server's count and the count known here reaches one less than
// RecordSender::maximumCallRecords.
bool notePrunedInPart(Connection &connection, const QString &item, qint64 onServer)
{
    if (connection.query(R"(SELECT 1 FROM "sync_pruned_in_part" WHERE "item" = ?)", item).next())
        return true;
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, item);
    if (!metadata || metadata->state != RecordState::pruned)
        return false;
    const qint64 knownHere = connection
                                 .query(R"(SELECT count(*) FROM "sync_records"
WHERE "parentPK" = ? AND "parentType" = 'clipboardItems' AND "type" = 'itemRepresentations')",
                                        metadata->pk)
                                 .first([](const Row &row) { return row.integer(0); })
                                 .value_or(0);
    if (std::max(onServer, knownHere) < RecordSender::maximumCallRecords - 1)
        return false;
    connection.execute(R"(INSERT OR IGNORE INTO "sync_pruned_in_part" ("item") VALUES (?))", item);
    return true;
}

namespace {

// Tells the caller what happens to the item's own queued change. With nothingGoes it is handled
// like the other records, with overKnownCopy it stays queued, and with onceServerCopyFetched it is
// dequeued.
enum class Narrowed { nothingGoes, overKnownCopy, onceServerCopyFetched };

// Narrows what the prune kept of the item's change to what is set on the
// item: its other columns describe content the server may not hold. Over a
// known server copy they take its values, and the change goes over it. With
// none known, but the server perhaps holding one (a reply lost), they take
// the oldest time: the server's copy, when it brings the item back, gives
// them its values, and the change goes then.
Narrowed keepWhatIsSetOnTheItem(RecordMetadata &metadata)
{
    // Without the items table or a parseable pruned row there is nothing to narrow.
    const SyncTable *table = SyncTable::forRecordType(itemsType);
    std::optional<LocalRow> row = table && metadata.prunedRow ? prunedRowOf(*table, *metadata.prunedRow) : std::nullopt;
    if (!row)
        return Narrowed::nothingGoes;
    // Over a known copy, each column not set on the item takes the copy's value, and the narrowed
    // row is stored back as JSON.
    if (const std::optional<SyncRecord> known = metadata.changeTag ? metadata.known() : std::nullopt) {
        for (const SyncColumn &column : table->columns()) {
            if (!isSetOnTheItem(QString(column.name)))
                row->columns.insert(QString(column.name), recordColumnValue(*known, column));
        }
        metadata.prunedRow = prunedRowJson(*table, *row);
        return Narrowed::overKnownCopy;
    }
    // With no known copy and no offer, nothing of the item's change goes.
    if (!metadata.offered)
        return Narrowed::nothingGoes;
    // Builds a fresh ColumnTimes of {-1, {}} holding only the own times of columns set on the
    // item, so every other column loses its own time.
    ColumnTimes times{-1, {}};
    for (auto time = metadata.times.own.cbegin(); time != metadata.times.own.cend(); ++time) {
        if (isSetOnTheItem(time.key()))
            times.own.insert(time.key(), time.value());
    }
    metadata.times = times;
    return Narrowed::onceServerCopyFetched;
}

} // namespace

// Acts only on a pruned item that has a queued save of a representation which is pruned and has no
// change tag. Returns the names of all the item's queued changes, or an empty set when it did
// nothing.
QSet<QString> leaveIncompletePrunedItem(Connection &connection, const QString &item)
{
    const QString itemName = SyncRecord::recordName(item, itemsType);
    const std::optional<RecordMetadata> itemMetadata = SyncMetadata::record(connection, itemName);
    if (!itemMetadata || itemMetadata->state != RecordState::pruned)
        return {};
    const QList<PendingChange> entries = pendingOfItem(connection, item);
    const bool incomplete = std::any_of(entries.cbegin(), entries.cend(), [&](const PendingChange &entry) {
        if (entry.kind != PendingChange::Kind::save)
            return false;
        const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
        return metadata && metadata->type == representationsType && metadata->state == RecordState::pruned
               && !metadata->changeTag;
    });
    if (!incomplete)
        return {};
    qCInfo(lcSync,
           "The content of the sync record %s stays as the server has it: the history's retention removed "
           "representations of it that had not been sent yet.",
           qPrintable(itemName));
    // A later copy takes the item back only with the content the server
    // keeps: the hash kept is that of the server's copy, not of the row the
    // prune removed.
    RecordMetadata owner = *itemMetadata;
    const Narrowed narrowed = keepWhatIsSetOnTheItem(owner);
    // Cleared so that fillContentHashes sets it anew after the record is stored.
    owner.contentHash.reset();
    SyncMetadata::storeRecord(connection, owner);
    SyncMetadata::fillContentHashes(connection, {itemName});
    QSet<QString> names;
    // Every queued change of the item is handled. The item's own change follows the narrowing. Any
    // other record is forgotten when it has no tag and was never offered; otherwise it is marked
    // pruned without a row and dequeued.
    for (const PendingChange &entry : entries) {
        names.insert(entry.name);
        if (entry.name == itemName && narrowed != Narrowed::nothingGoes) {
            if (narrowed == Narrowed::onceServerCopyFetched)
                SyncMetadata::dequeue(connection, entry.name, entry.sequence);
            continue; // over a known copy, still queued
        }
        std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
        if (!metadata || !(metadata->changeTag || metadata->offered)) {
            SyncMetadata::forgetRecord(connection, entry.name);
            continue;
        }
        metadata->state = RecordState::pruned;
        metadata->prunedRow.reset();
        SyncMetadata::storeRecord(connection, *metadata);
        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
    }
    return names;
}

// Writes nothing and returns false unless the item is pruned and taken back, has no change tag and
// no known body, and was offered.
bool deleteKeptPrunedItem(Connection &connection, const QString &item)
{
    const QString itemName = SyncRecord::recordName(item, itemsType);
    const std::optional<RecordMetadata> itemMetadata = SyncMetadata::record(connection, itemName);
    if (!itemMetadata || itemMetadata->state != RecordState::pruned || !itemMetadata->takenBack
        || itemMetadata->changeTag || itemMetadata->knownBody || !itemMetadata->offered)
        return false;
    qCInfo(lcSync,
           "The sync record %s is not sent again: the history's retention removed it after it was deleted on the "
           "server, which keeps the deletion.",
           qPrintable(itemName));
    // Only the item's pruned representations are kept alongside the item itself.
    QList<RecordMetadata> records = SyncMetadata::children(connection, item);
    records.removeIf([](const RecordMetadata &record) {
        return record.type != representationsType || record.state != RecordState::pruned;
    });
    records.append(*itemMetadata); // children's deletions first
    for (RecordMetadata &record : records) {
        // All of a record's queued changes are dropped first. A record with no tag that was never
        // offered is forgotten; any other is marked deleted and gets a deletion queued.
        SyncMetadata::dequeue(connection, record.name);
        if (!record.changeTag && !record.offered) {
            SyncMetadata::forgetRecord(connection, record.name);
            continue;
        }
        record.state = RecordState::deleted;
        record.prunedRow.reset();
        record.takenBack = false;
        SyncMetadata::storeRecord(connection, record);
        SyncMetadata::queue(connection, record.name, PendingChange::Kind::deletion);
    }
    return true;
}

} // namespace quorin::ExchangeRows
