#include "Sync/SyncExchange.h"

#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseWriter.h"
#include "Sync/ChangeToken.h"
#include "Sync/IncomingRecordCheck.h"
#include "Sync/OutgoingRecordBuilder.h"
#include "Sync/RecordCodec.h"
#include "Sync/RecordMerge.h"
#include "Sync/RecordStoreError.h"
#include "Sync/SyncCapture.h"
#include "Sync/SyncStartupChecks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace quorin {

namespace {

using Kind = PendingChange::Kind;

const QString itemsType = QStringLiteral("clipboardItems");
const QString representationsType = QStringLiteral("itemRepresentations");
const QString pinboardsType = QStringLiteral("pinboards");

// Parents before children: the order in which records go out and are applied.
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

// The order in which parked records are retried.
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

// Children before parents: the order in which deletions are applied, so that
// a child deleted in the same page is not queued as a cascade.
int deletionRank(QStringView type)
{
    return 3 - sendRank(type);
}

template<typename T, typename Rank>
void sortByRank(QList<T> &list, Rank rank)
{
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return rank(a) < rank(b); });
}

[[noreturn]] void stopped()
{
    throw RecordStoreError(RecordStoreError::Kind::cancelled, QStringLiteral("Sync was stopped."));
}

bool isForeignKeyFailure(const DatabaseError &error)
{
    return error.extendedResultCode() == SQLITE_CONSTRAINT_FOREIGNKEY;
}

std::string quoted(QLatin1StringView name)
{
    return '"' + std::string(name.data(), size_t(name.size())) + '"';
}

// The value of the foreign key `column` of `record`, if it has one.
std::optional<QString> keyValue(const SyncRecord &record, QLatin1StringView column)
{
    const std::optional<SyncValue> value = record.value(QString(column));
    return value ? value->toText() : std::nullopt;
}

std::optional<QByteArray> dataDigestOf(const SyncRecord &record)
{
    for (auto asset = record.assets.cbegin(); asset != record.assets.cend(); ++asset)
        return asset->digest;
    return std::nullopt;
}

// The row a prune kept for a change not sent yet (a JSON object of its
// columns).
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

// The JSON object a prune keeps of a row (rows without BLOBs).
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

// Writes `record`'s values of `columns` into the row: local edits older than
// the server's values of those columns, which no save could send. A BLOB
// keeps its bytes (no operation changes them after the insert).
void takeServerValues(Connection &connection, const SyncTable &table, const QString &pk, const SyncRecord &record,
                      const QStringList &columns)
{
    std::string assignments;
    QList<DatabaseValue> values;
    for (const SyncColumn &column : table.columns()) {
        if (column.kind == SyncColumnKind::blob || !columns.contains(QString(column.name)))
            continue;
        const std::optional<SyncValue> value = record.value(QString(column.name));
        assignments += (assignments.empty() ? "" : ", ") + quoted(column.name) + " = ?";
        values.append(value ? value->toSql(column.kind) : DatabaseValue());
    }
    if (assignments.empty())
        return;
    values.append(pk);
    connection.executeValues(
        std::string_view("UPDATE \"main\"." + quoted(table.recordType()) + " SET " + assignments + " WHERE \"id\" = ?"),
        values);
}

// What the row holds of `record` after a merge or a superseded save: the
// row's time rises to the record's, so that the next change here is later
// than everything this computer has seen of the row, and each column taken
// from it gets the record's time of that column.
void takeTimes(RecordMetadata &metadata, const SyncRecord &record, const QStringList &columns)
{
    metadata.modifiedAt = std::max(metadata.modifiedAt, record.recordTime());
    for (const QString &column : columns)
        metadata.times.raise(column, record.columnTime(column));
}

// The id, as the history stores it, of the row of the table `type` whose
// record carries the id `pk` (lower case, as records and their foreign keys
// have it): a row made elsewhere may have it in upper case here (the
// metadata keeps it as stored).
QString storedKey(Connection &connection, const QString &pk, QLatin1StringView type)
{
    return connection
        .query(R"(SELECT "pk" FROM "sync_records" WHERE "name" = ?)", SyncRecord::recordName(pk, QString(type)))
        .first([](const Row &row) { return row.text(0); })
        .value_or(pk);
}

// The stored id of the row named `name`.
QString storedPK(Connection &connection, const SyncRows::RecordName &name)
{
    return storedKey(connection, name.pk, name.table->recordType());
}

// The item of the representation whose stored id is `pk`, if it has one.
std::optional<QString> itemOfRepresentation(Connection &connection, const QString &pk)
{
    return connection.query(R"(SELECT "itemID" FROM "main"."itemRepresentations" WHERE "id" = ?)", pk)
        .first([](const Row &row) { return row.text(0); });
}

} // namespace

// One batch of outgoing changes with the queue positions they came from.
struct SyncExchange::Outgoing {
    QList<SyncRecord> saves;
    QList<qint64> saveSequences;
    QList<QString> savePKs; // the rows' ids as stored
    QList<RecordID> deletions;
    QList<qint64> deletionSequences;

    int size() const { return int(saves.size() + deletions.size()); }
};

// An incoming record on its way in. `forced`: fetched to bring a pruned item
// back, so it applies even when its tag is the known one.
struct SyncExchange::Incoming {
    SyncRecord record;
    bool forced = false;
};

SyncExchange::SyncExchange(std::shared_ptr<DatabaseWriter> database, RecordStore &store)
    : m_database(std::move(database))
    , m_store(store)
{}

void SyncExchange::checkStop() const
{
    if (stopRequested && stopRequested())
        stopped();
}

template<typename F>
auto SyncExchange::write(F &&work)
{
    checkStop();
    return m_database->write(SyncCapture::writeTag(), work);
}

template<typename F>
auto SyncExchange::storeCall(Activity activity, F &&call)
{
    checkStop();
    if (onActivity)
        onActivity(activity, true);
    struct End {
        const SyncExchange *exchange;
        Activity activity;
        ~End()
        {
            if (exchange->onActivity)
                exchange->onActivity(activity, false);
        }
    } end{this, activity};
    return call();
}

qint64 SyncExchange::pendingCount()
{
    return m_database->write(SyncCapture::writeTag(),
                             [](Connection &connection) { return SyncMetadata::pendingCount(connection); });
}

qint64 SyncExchange::setAsideCount()
{
    return m_database->write(SyncCapture::writeTag(), [](Connection &connection) {
        return connection.query(R"(SELECT count(*) FROM "sync_records" WHERE "setAside")")
            .first([](const Row &row) { return row.integer(0); })
            .value_or(0);
    });
}

void SyncExchange::retrySetAside()
{
    write([](Connection &connection) {
        QStringList names;
        for (const Row &row :
             connection.query(R"(UPDATE "sync_records" SET "setAside" = 0 WHERE "setAside" RETURNING "name")"))
            names << row.text(0);
        for (const QString &name : std::as_const(names))
            SyncMetadata::queue(connection, name, Kind::save);
    });
}

void SyncExchange::setAside(Connection &connection, RecordMetadata &metadata, const QString &reason)
{
    qCWarning(lcSync,
              "The sync record %s cannot be sent (%s); it stays on this computer until it changes or sync "
              "starts again.",
              qPrintable(metadata.name), qPrintable(reason));
    metadata.setAside = true;
    SyncMetadata::storeRecord(connection, metadata);
    SyncMetadata::dequeue(connection, metadata.name);
}

// ---------------------------------------------------------------- account and zone

void SyncExchange::checkAccountAndZone()
{
    const QString account = uuidTextLower(storeCall(Activity::fetching, [&] { return m_store.accountID(); }));
    const std::optional<QString> knownAccount =
        write([](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::accountKey); });
    if (knownAccount && *knownAccount != account) {
        // Another server, role, or a server whose data was made anew: the
        // history stays here and goes to the new account whole.
        qCInfo(lcSync, "Sync account changed; local history kept and sent to the new account.");
        write([&](Connection &connection) {
            SyncMetadata::erase(connection);
            SyncMetadata::setState(connection, SyncMetadata::accountKey, account);
        });
        SyncStartupChecks::run(*m_database, true, stopRequested);
    } else if (!knownAccount) {
        write([&](Connection &connection) { SyncMetadata::setState(connection, SyncMetadata::accountKey, account); });
    }
    checkSealingKey();

    const QString epoch = uuidTextLower(storeCall(Activity::fetching, [&] { return m_store.ensureZone(); }));
    const std::optional<QString> knownEpoch =
        write([](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::zoneEpochKey); });
    if (!knownEpoch)
        write([&](Connection &connection) { SyncMetadata::setState(connection, SyncMetadata::zoneEpochKey, epoch); });
    else if (*knownEpoch != epoch)
        resetForZone(epoch);
}

void SyncExchange::checkSealingKey()
{
    const QString key = storeCall(Activity::fetching, [&] { return m_store.sealingKeyID(); });
    const bool left = write([&](Connection &connection) {
        return SyncMetadata::state(connection, SyncMetadata::leftSealingKeysKey)
            .value_or(QString())
            .split(u' ', Qt::SkipEmptyParts)
            .contains(key);
    });
    if (left && !key.isEmpty())
        throw RecordStoreError(RecordStoreError::Kind::refused,
                               QStringLiteral("The sync server's encryption was put back to a key this computer has "
                                              "replaced. To set the encryption up again from this computer's "
                                              "history, type a new passphrase and choose Reset Encryption…"));
    write([&](Connection &connection) {
        const QString known = SyncMetadata::state(connection, SyncMetadata::sealingKeyKey).value_or(QString());
        if (known == key)
            return;
        if (!known.isEmpty()) {
            const QString before =
                SyncMetadata::state(connection, SyncMetadata::leftSealingKeysKey).value_or(QString());
            SyncMetadata::setState(connection, SyncMetadata::leftSealingKeysKey,
                                   before.isEmpty() ? known : before + u' ' + known);
        }
        // The server's copies were sealed anew (the first key, or a reset):
        // what this computer knew of them is gone, but not which versions
        // it had nor when its rows and columns changed. Every row goes
        // again, and the merge with the copies fetched anew keeps the later
        // change of each column.
        qCInfo(lcSync, "The sync key changed; every local record is sent again under it.");
        SyncMetadata::forgetServerCopies(connection);
        SyncMetadata::setState(connection, SyncMetadata::sealingKeyKey,
                               key.isEmpty() ? std::nullopt : std::optional(key));
    });
}

void SyncExchange::resetForZone(const QString &epoch)
{
    // The zone was made anew (a restore, an administrator's mistake, or
    // whoever runs the server): it says nothing of what the user deleted.
    // The history stays, and fills the new zone, as after a new key; its
    // tags are of the old zone.
    qCInfo(lcSync, "The sync zone was made anew on the server; the local history is kept and sent to it.");
    write([&](Connection &connection) {
        SyncMetadata::forgetServerCopies(connection);
        // The new zone may hold a record known here (filled by another
        // computer): a deletion still goes to it.
        connection.execute(R"(UPDATE "sync_records" SET "offered" = 1 WHERE "changeTag" IS NOT NULL)");
        connection.execute(R"(UPDATE "sync_records" SET "changeTag" = NULL)");
        SyncMetadata::setState(connection, SyncMetadata::zoneEpochKey, epoch);
    });
}

// ---------------------------------------------------------------- sending

int SyncExchange::sendBatch(int limit)
{
    const Outgoing batch = write([&](Connection &connection) {
        Outgoing batch;
        qint64 after = 0;
        for (;;) {
            const QList<PendingChange> entries = [&] {
                QList<PendingChange> entries;
                for (
                    const Row &row : connection.query(
                        R"(SELECT "sequence", "name", "kind" FROM "sync_pending" WHERE "sequence" > ? ORDER BY "sequence"
LIMIT ?)",
                        after, qint64(limit)))
                    entries.append({row.integer(0), row.text(1),
                                    row.text(2) == QLatin1StringView("delete") ? Kind::deletion : Kind::save});
                return entries;
            }();
            for (const PendingChange &entry : entries) {
                after = entry.sequence;
                std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
                const SyncTable *table = metadata ? SyncTable::forRecordType(metadata->type) : nullptr;
                if (!table) {
                    SyncMetadata::dequeue(connection, entry.name, entry.sequence);
                    continue;
                }
                if (entry.kind == Kind::deletion) {
                    // A deletion goes only to a server that has (or may have)
                    // the record.
                    if (metadata->changeTag || metadata->offered) {
                        batch.deletions.append({metadata->type, metadata->name});
                        batch.deletionSequences.append(entry.sequence);
                    } else {
                        SyncMetadata::forgetRecord(connection, entry.name);
                    }
                } else if (metadata->state != RecordState::live
                           && !(metadata->prunedRow && (metadata->changeTag || metadata->offered))) {
                    // Removed since it was queued.
                    if (metadata->changeTag || metadata->offered)
                        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
                    else
                        SyncMetadata::forgetRecord(connection, entry.name);
                    continue;
                } else {
                    // The row, or what a prune left of it for its last change.
                    const bool fromPrunedRow = metadata->state != RecordState::live;
                    std::optional<LocalRow> row;
                    QByteArray digest;
                    try {
                        row = fromPrunedRow
                                  ? prunedRowOf(*table, *metadata->prunedRow)
                                  : SyncRows::read(connection, *table, metadata->pk, metadata->dataDigest, &digest);
                    } catch (const std::exception &error) {
                        setAside(connection, *metadata,
                                 QStringLiteral("its row does not read: %1").arg(QString::fromUtf8(error.what())));
                        continue;
                    }
                    if (!row) {
                        // Removed behind the layer's back: never a deletion elsewhere.
                        metadata->state = RecordState::pruned;
                        metadata->prunedRow.reset();
                        SyncMetadata::storeRecord(connection, *metadata);
                        SyncMetadata::fillContentHashes(connection, {entry.name});
                        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
                        continue;
                    }
                    if (!digest.isEmpty() && metadata->dataDigest != digest) {
                        metadata->dataDigest = digest;
                        SyncMetadata::storeRecord(connection, *metadata);
                    }
                    // A child goes after the server has its parents: the queue
                    // is in the order of the last change, which may put a
                    // child first. A child of a record too large to send
                    // waits for good, as its parent stays here; so does one of
                    // a record set aside, until the parent goes.
                    bool waitsForParent = false;
                    for (const SyncReference &reference : table->references()) {
                        const ColumnValue key = row->value(QString(reference.column));
                        const auto *text = std::get_if<SyncValue>(&key);
                        const std::optional<RecordMetadata> parent =
                            text ? SyncMetadata::record(
                                connection,
                                SyncRecord::recordName(text->toText().value_or(QString()), QString(reference.type)))
                                 : std::nullopt;
                        if (!parent || !parent->changeTag || parent->oversized || parent->setAside)
                            waitsForParent = true;
                    }
                    if (waitsForParent)
                        continue; // stays queued
                    const std::optional<SyncRecord> known = metadata->known();
                    OutgoingRecord outgoing = buildOutgoingRecord(*table, entry.name, *row, known, metadata->times);
                    // Sealed anew since (see forgetServerCopies): sent whole,
                    // over the version last had.
                    if (!known)
                        outgoing.record.changeTag = metadata->changeTag;
                    if (!fromPrunedRow && !outgoing.supersededColumns.isEmpty()) {
                        takeServerValues(connection, *table, metadata->pk, outgoing.record, outgoing.supersededColumns);
                        takeTimes(*metadata, outgoing.record, outgoing.supersededColumns);
                        SyncMetadata::storeRecord(connection, *metadata);
                    }
                    if (!outgoing.changed) {
                        if (fromPrunedRow) {
                            metadata->prunedRow.reset();
                            SyncMetadata::storeRecord(connection, *metadata);
                        }
                        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
                        continue;
                    }
                    const qsizetype bodySize = RecordCodec::encodeBody(outgoing.record).size();
                    if (bodySize > RecordCodec::maximumSentBodySize) {
                        // No computer could read it back: it stays here, and
                        // so do its children.
                        qCWarning(lcSync, "The record %s is too large to sync (%lld bytes); it stays on this computer.",
                                  qPrintable(entry.name), qlonglong(bodySize));
                        metadata->oversized = true;
                        SyncMetadata::storeRecord(connection, *metadata);
                        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
                        continue;
                    }
                    if (!metadata->changeTag && !metadata->offered) {
                        // Its reply may get lost after the server stored it.
                        metadata->offered = true;
                        SyncMetadata::storeRecord(connection, *metadata);
                    }
                    batch.saves.append(std::move(outgoing.record));
                    batch.saveSequences.append(entry.sequence);
                    batch.savePKs.append(metadata->pk);
                }
                if (batch.size() >= limit)
                    break;
            }
            if (batch.size() >= limit || entries.size() < limit)
                break;
        }
        return batch;
    });
    if (batch.size() == 0)
        return 0;

    // Parents first, so that other computers fetch them before their children.
    QList<int> order(batch.saves.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sendRank(batch.saves[a].type) < sendRank(batch.saves[b].type); });
    Outgoing sorted;
    for (const int index : order) {
        sorted.saves.append(batch.saves[index]);
        sorted.saveSequences.append(batch.saveSequences[index]);
        sorted.savePKs.append(batch.savePKs[index]);
    }
    sorted.deletions = batch.deletions;
    sorted.deletionSequences = batch.deletionSequences;

    const QSet<QString> leftOut = putAssets(sorted);
    for (qsizetype index = sorted.saves.size(); index-- > 0;) {
        if (leftOut.contains(sorted.saves[index].name)) {
            sorted.saves.removeAt(index);
            sorted.saveSequences.removeAt(index);
            sorted.savePKs.removeAt(index);
        }
    }
    if (sorted.size() > 0) {
        const QList<ModifyResult> results =
            storeCall(Activity::sending, [&] { return m_store.modify(sorted.saves, sorted.deletions); });
        processResults(sorted, results);
    }
    return batch.size();
}

QSet<QString> SyncExchange::putAssets(const Outgoing &batch)
{
    QSet<QString> leftOut;
    for (qsizetype index = 0; index < batch.saves.size(); ++index) {
        const SyncRecord &save = batch.saves[index];
        const SyncTable *table = SyncTable::forRecordType(save.type);
        for (auto asset = save.assets.cbegin(); table && asset != save.assets.cend(); ++asset) {
            if (storeCall(Activity::sending, [&] { return m_store.hasAsset(asset->digest); }))
                continue;
            // One asset in memory at a time, read where the rows are read.
            const std::optional<QByteArray> bytes = m_database->read(
                [&](Connection &connection) { return SyncRows::blob(connection, *table, batch.savePKs[index]); });
            if (!bytes || SyncRows::digest(*bytes) != asset->digest) {
                // Deleted since (its deletion is queued), or changed: its
                // bytes are read again for the next batch.
                leftOut.insert(save.name);
                write([&](Connection &connection) {
                    connection.execute(R"(UPDATE "sync_records" SET "dataDigest" = NULL WHERE "name" = ?)", save.name);
                });
                break;
            }
            storeCall(Activity::sending, [&] { m_store.putAsset(asset->digest, *bytes); });
        }
    }
    return leftOut;
}

int SyncExchange::processResults(const Outgoing &batch, const QList<ModifyResult> &results)
{
    using Status = ModifyResult::Status;
    QList<SyncRecord> serverCopies;
    QList<RecordID> deletedThere;
    bool zoneMissing = false;
    const int progress = write([&](Connection &connection) {
        int progress = 0;
        for (qsizetype index = 0; index < results.size(); ++index) {
            const ModifyResult &result = results[index];
            const bool isSave = index < batch.saves.size();
            const qint64 sequence =
                isSave ? batch.saveSequences[index] : batch.deletionSequences[index - batch.saves.size()];
            std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, result.name);
            switch (result.status) {
            case Status::saved:
                ++progress;
                m_assetsMissing.remove(result.name);
                if (!metadata)
                    break;
                if (isSave) {
                    SyncRecord known = batch.saves[index];
                    known.changeTag = result.changeTag;
                    metadata->changeTag = result.changeTag;
                    metadata->knownBody = RecordCodec::encodeBody(known);
                    metadata->knownParent = known.parentName;
                    metadata->prunedRow.reset();
                    metadata->takenBack = false; // from now on, deletions elsewhere may know it
                } else {
                    metadata->changeTag.reset();
                    metadata->knownBody.reset();
                    metadata->knownParent.reset();
                }
                SyncMetadata::storeRecord(connection, *metadata);
                SyncMetadata::dequeue(connection, result.name, sequence);
                break;
            case Status::serverRecordChanged:
                ++progress;
                if (!result.serverRecord)
                    break;
                if (metadata && metadata->state == RecordState::pruned) {
                    // No row to merge into: the server's copy is merged into
                    // what the prune kept of the row, whose change is then
                    // built anew on it.
                    const SyncTable *table = SyncTable::forRecordType(metadata->type);
                    const SyncRecord &server = *result.serverRecord;
                    if (!table || incomingRecordFault(server) || !metadata->prunedRow)
                        break;
                    if (std::optional<LocalRow> kept = prunedRowOf(*table, *metadata->prunedRow)) {
                        const MergeOutcome outcome = mergeIncomingRecord(*table, server, metadata->known(), kept,
                                                                         metadata->modifiedAt, metadata->times);
                        takeTimes(*metadata, outcome.merged, outcome.columnsToWrite);
                        for (const SyncColumn &column : table->columns()) {
                            if (outcome.columnsToWrite.contains(QString(column.name)))
                                kept->columns.insert(QString(column.name), recordColumnValue(outcome.merged, column));
                        }
                        metadata->prunedRow = prunedRowJson(*table, *kept);
                        metadata->changeTag = server.changeTag;
                        metadata->knownBody = RecordCodec::encodeBody(outcome.merged);
                        metadata->knownParent = outcome.merged.parentName;
                        SyncMetadata::storeRecord(connection, *metadata);
                    }
                    break;
                }
                serverCopies.append(*result.serverRecord);
                break;
            case Status::unknownItem:
                // Deleted on the server while edited here: the deletion wins,
                // as one fetched does.
                ++progress;
                if (isSave)
                    deletedThere.append({batch.saves[index].type, result.name});
                break;
            case Status::zoneNotFound:
                zoneMissing = true;
                break;
            case Status::assetMissing:
                // Its assets were put before the save: the next batch puts
                // them again, but a server that drops them again does not
                // hold the rest of the queue up.
                if (isSave && metadata && m_assetsMissing.contains(result.name)) {
                    ++progress;
                    m_assetsMissing.remove(result.name);
                    setAside(connection, *metadata, QStringLiteral("the server does not keep its bytes"));
                } else if (isSave) {
                    m_assetsMissing.insert(result.name);
                }
                break;
            }
        }
        return progress;
    });
    if (!deletedThere.isEmpty())
        applyIncoming({}, deletedThere, true);
    if (!serverCopies.isEmpty())
        applyIncoming(serverCopies, {});
    if (zoneMissing)
        checkAccountAndZone();
    return progress;
}

void SyncExchange::sendAll()
{
    for (;;) {
        const qint64 before = pendingCount();
        if (sendBatch() == 0)
            return;
        if (pendingCount() >= before) {
            // Nothing went out for good (every record came back to be sent
            // again); the next exchange tries again.
            if (sendBatch() == 0 || pendingCount() >= before)
                return;
        }
    }
}

// ---------------------------------------------------------------- fetching

bool SyncExchange::fetchPage(int limit)
{
    const QString token = write([](Connection &connection) {
                              return SyncMetadata::state(connection, SyncMetadata::changeTokenKey);
                          }).value_or(QString());
    ZoneChanges changes;
    try {
        changes = storeCall(Activity::fetching, [&] { return m_store.fetchChanges(token, limit); });
    } catch (const RecordStoreError &error) {
        if (error.kind() != RecordStoreError::Kind::zoneNotFound)
            throw;
        checkAccountAndZone();
        return true;
    }
    const std::optional<ChangeToken> next = ChangeToken::parse(changes.token);
    const std::optional<QString> knownEpoch =
        write([](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::zoneEpochKey); });
    if (next && knownEpoch && uuidTextLower(next->epoch) != *knownEpoch) {
        // The zone was made anew since the last fetch.
        resetForZone(uuidTextLower(next->epoch));
        return true;
    }
    for (const UndecodableRecord &record : std::as_const(changes.undecodable))
        qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(record.id.name), qPrintable(record.reason));

    applyIncoming(changes.records, changes.deletions);
    // After the page's writes have committed: a crash before this fetches the
    // page again, and applying it again changes nothing.
    write([&](Connection &connection) {
        SyncMetadata::setState(connection, SyncMetadata::changeTokenKey, changes.token);
    });
    return changes.moreComing;
}

void SyncExchange::fetchAll()
{
    while (fetchPage()) {}
}

// ---------------------------------------------------------------- applying

void SyncExchange::applyIncoming(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry)
{
    QList<Incoming> incoming = plan(records);
    stageAssets(incoming);

    QList<RecordID> sortedDeletions = deletions;
    sortByRank(sortedDeletions, [](const RecordID &id) { return deletionRank(id.type); });
    if (parkedRetry)
        sortByRank(incoming, [](const Incoming &in) { return parkedRank(in.record.type); });
    else
        sortByRank(incoming, [](const Incoming &in) { return sendRank(in.record.type); });

    const KeptItems kept = sortedDeletions.isEmpty() ? KeptItems{} : keptItems(sortedDeletions);
    if (!incoming.isEmpty() || !sortedDeletions.isEmpty()) {
        write([&](Connection &connection) {
            for (const RecordID &deletion : std::as_const(sortedDeletions))
                applyDeletion(connection, deletion, kept);
            for (const Incoming &record : std::as_const(incoming))
                applyRecord(connection, record);
            connection.execute(R"(DELETE FROM "sync_assets"
WHERE "digest" NOT IN (SELECT "digest" FROM "sync_parked" WHERE "digest" IS NOT NULL))");
        });
    }
    if (!parkedRetry)
        retryParked();
}

namespace {

// Whether `record` holds the values and parent known here for its server
// copy, whatever its tag: a key change gives every copy a new tag alone.
bool sameVersion(const RecordMetadata &metadata, const SyncRecord &record)
{
    const std::optional<SyncRecord> known = metadata.known();
    return known && known->values == record.values && metadata.knownParent == record.parentName;
}

} // namespace

QList<SyncExchange::Incoming> SyncExchange::plan(const QList<SyncRecord> &records)
{
    QList<Incoming> incoming;
    for (const SyncRecord &record : records) {
        if (const std::optional<QString> fault = incomingRecordFault(record)) {
            qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(record.name), qPrintable(*fault));
            continue;
        }
        incoming.append({record, false});
    }
    if (incoming.isEmpty())
        return incoming;

    // The items to bring back whole: pruned here, and changed elsewhere or
    // needed as a parent.
    QSet<QString> items = write([&](Connection &connection) {
        QSet<QString> items;
        const auto prunedItem = [&](const QString &name) {
            const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
            return metadata && metadata->state == RecordState::pruned;
        };
        for (const Incoming &in : std::as_const(incoming)) {
            const SyncRecord &record = in.record;
            std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, record.name);
            if (metadata && metadata->changeTag == record.changeTag)
                continue; // a version known here already
            if (metadata && metadata->state == RecordState::pruned && sameVersion(*metadata, record)) {
                // Sealed anew under another key, not changed: it stays
                // pruned, known under its new tag.
                metadata->changeTag = record.changeTag;
                SyncMetadata::storeRecord(connection, *metadata);
                continue;
            }
            if (record.type == itemsType) {
                if (metadata && metadata->state == RecordState::pruned)
                    items.insert(record.name);
                continue;
            }
            const std::optional<QString> item = keyValue(record, QLatin1StringView("itemID"));
            if (!item)
                continue;
            const QString itemName = SyncRecord::recordName(*item, itemsType);
            if (prunedItem(itemName))
                items.insert(itemName);
        }
        return items;
    });
    if (!items.isEmpty())
        resurrect(incoming, items);
    return incoming;
}

void SyncExchange::resurrect(QList<Incoming> &incoming, const QSet<QString> &items)
{
    QStringList names(items.cbegin(), items.cend());
    names.sort();
    QList<SyncRecord> fetched = storeCall(Activity::fetching, [&] { return m_store.fetchRecords(names); });
    for (const QString &name : std::as_const(names))
        fetched += storeCall(Activity::fetching, [&] { return m_store.fetchChildren(name); });
    for (const SyncRecord &record : std::as_const(fetched)) {
        if (const std::optional<QString> fault = incomingRecordFault(record)) {
            qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(record.name), qPrintable(*fault));
            continue;
        }
        // The store's copy is at least as new as the page's.
        incoming.removeIf([&](const Incoming &in) { return in.record.name == record.name; });
        incoming.append({record, true});
    }
}

void SyncExchange::stageAssets(QList<Incoming> &incoming)
{
    // The digests to get: those no row here holds already.
    struct Needed {
        AssetReference asset;
        std::optional<QString> localCopy; // the pk of a row that holds the bytes
    };
    QList<Needed> needed;
    const SyncTable *representations = SyncTable::forRecordType(representationsType);
    write([&](Connection &connection) {
        QSet<QByteArray> seen;
        for (const Incoming &in : std::as_const(incoming)) {
            for (auto asset = in.record.assets.cbegin(); asset != in.record.assets.cend(); ++asset) {
                if (seen.contains(asset->digest))
                    continue;
                seen.insert(asset->digest);
                if (connection.query(R"(SELECT 1 FROM "sync_assets" WHERE "digest" = ?)", asset->digest).next())
                    continue;
                // The record's own row may hold it already: nothing to write.
                const std::optional<RecordMetadata> own = SyncMetadata::record(connection, in.record.name);
                if (own && own->state == RecordState::live && own->dataDigest == asset->digest)
                    continue;
                const std::optional<QString> holder = connection
                                                          .query(R"(SELECT "pk" FROM "sync_records"
WHERE "dataDigest" = ? AND "state" = 'live' AND "type" = 'itemRepresentations' LIMIT 1)",
                                                                 asset->digest)
                                                          .first([](const Row &row) { return row.text(0); });
                needed.append({*asset, holder});
            }
        }
    });

    QSet<QByteArray> rejected;
    for (const Needed &need : std::as_const(needed)) {
        std::optional<QByteArray> bytes;
        if (need.localCopy) {
            bytes = m_database->read(
                [&](Connection &connection) { return SyncRows::blob(connection, *representations, *need.localCopy); });
            if (bytes && SyncRows::digest(*bytes) != need.asset.digest)
                bytes.reset();
        }
        if (!bytes) {
            bytes = storeCall(Activity::fetching, [&] { return m_store.fetchAsset(need.asset.digest); });
            const std::optional<QString> fault =
                bytes ? incomingAssetFault(need.asset, *bytes) : std::optional(QStringLiteral("its asset is missing"));
            if (fault) {
                rejected.insert(need.asset.digest);
                for (const Incoming &in : std::as_const(incoming)) {
                    if (in.record.assetDigests().contains(need.asset.digest))
                        qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(in.record.name),
                                  qPrintable(*fault));
                }
                continue;
            }
        }
        write([&](Connection &connection) {
            connection.execute(R"(INSERT OR IGNORE INTO "sync_assets" ("digest", "data") VALUES (?, ?))",
                               need.asset.digest, *bytes);
        });
    }
    if (!rejected.isEmpty()) {
        incoming.removeIf([&](const Incoming &in) {
            const QList<QByteArray> digests = in.record.assetDigests();
            return std::any_of(digests.cbegin(), digests.cend(),
                               [&](const QByteArray &digest) { return rejected.contains(digest); });
        });
    }
}

SyncExchange::KeptItems SyncExchange::keptItems(const QList<RecordID> &deletions)
{
    // The items that the deletions reach here, and whether each is pinned
    // through an entry the server has not confirmed (so that no other
    // computer can have deleted it) or taken back by a copy.
    struct Item {
        QString name;
        bool kept = false;
        bool byRepresentation = false;
        QStringList confirmedEntries;
    };
    QMap<QString, Item> items; // by the item's stored id
    write([&](Connection &connection) {
        for (const RecordID &deletion : deletions) {
            const std::optional<SyncRows::RecordName> name = SyncRows::parseName(deletion.name);
            if (!name)
                continue;
            const QString type(name->table->recordType());
            std::optional<QString> item;
            if (type == itemsType)
                item = storedPK(connection, *name);
            else if (type == representationsType)
                item = itemOfRepresentation(connection, storedPK(connection, *name));
            if (!item)
                continue;
            auto found = items.find(*item);
            if (found == items.end()) {
                Item entry;
                entry.name = SyncRecord::recordName(*item, itemsType);
                const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
                if (!metadata || metadata->state != RecordState::live)
                    continue;
                entry.kept = metadata->takenBack;
                for (const Row &row : connection.query(R"(SELECT lower(e."id") || ':pinboardEntries', m."changeTag"
FROM "main"."pinboardEntries" e LEFT JOIN "sync_records" m ON m."name" = lower(e."id") || ':pinboardEntries'
WHERE e."itemID" = ?)",
                                                       *item)) {
                    if (row.isNull(1))
                        entry.kept = true;
                    else
                        entry.confirmedEntries << row.text(0);
                }
                found = items.insert(*item, entry);
            }
            found->byRepresentation = found->byRepresentation || type == representationsType;
        }
    });

    // A confirmed entry that the server still has was not deleted with the
    // item: the computer that deleted the item did not know it (it sends the
    // deletion of an item's entries no later than the item's own). For a
    // representation: whether its item is gone from the server too.
    QStringList asked;
    for (const Item &item : std::as_const(items)) {
        if (!item.kept)
            asked += item.confirmedEntries;
        if (item.byRepresentation)
            asked << item.name;
    }
    QSet<QString> live;
    if (!asked.isEmpty()) {
        for (const SyncRecord &record : storeCall(Activity::fetching, [&] { return m_store.fetchRecords(asked); }))
            live.insert(record.name);
    }
    KeptItems kept;
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        const bool pinned = std::any_of(item->confirmedEntries.cbegin(), item->confirmedEntries.cend(),
                                        [&](const QString &entry) { return live.contains(entry); });
        if (!item->kept && !pinned)
            continue;
        kept.items.insert(item.key());
        if (!live.contains(item->name))
            kept.goneFromServer.insert(item.key());
    }
    return kept;
}

void SyncExchange::applyDeletion(Connection &connection, const RecordID &deletion, const KeptItems &kept)
{
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(deletion.name);
    if (!name)
        return;
    if (keepItem(connection, *name, kept))
        return;
    // Done on the server: nothing of it is sent any more. A record parked
    // for it as its parent waits on: a computer that had the parent pinned
    // may send it again whole, and otherwise the record's own deletion
    // follows (no child stays live on the server without its parent).
    SyncMetadata::dequeue(connection, deletion.name);
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", deletion.name);
    const std::optional<RecordMetadata> existing = SyncMetadata::record(connection, deletion.name);
    const QString pk = existing ? existing->pk : name->pk;
    RecordMetadata metadata = existing.value_or(RecordMetadata{});
    metadata.name = deletion.name;
    metadata.pk = pk;
    metadata.type = QString(name->table->recordType());
    metadata.state = RecordState::deleted;
    metadata.changeTag.reset();
    metadata.knownBody.reset();
    metadata.knownParent.reset();
    metadata.dataDigest.reset();
    metadata.takenBack = false;
    SyncMetadata::storeRecord(connection, metadata);
    // Children pruned here have no row for the cascade to remove, but the
    // server still has them: they go too.
    QStringList prunedChildren;
    for (const Row &row : connection.query(R"(UPDATE "sync_records" SET "state" = 'deleted'
WHERE "parentPK" = ? AND "parentType" = ? AND "state" = 'pruned' RETURNING "name")",
                                           pk, metadata.type))
        prunedChildren << row.text(0);
    for (const QString &child : std::as_const(prunedChildren))
        SyncMetadata::queue(connection, child, Kind::deletion);
    // Marked first, the row goes under the layer's tag: the triggers queue
    // only the children still live here.
    connection.execute(
        std::string_view("DELETE FROM \"main\"." + quoted(name->table->recordType()) + " WHERE \"id\" = ?"), pk);
}

bool SyncExchange::keepItem(Connection &connection, const SyncRows::RecordName &name, const KeptItems &kept)
{
    const QString type(name.table->recordType());
    std::optional<QString> item;
    if (type == itemsType)
        item = storedPK(connection, name);
    else if (type == representationsType)
        item = itemOfRepresentation(connection, storedPK(connection, name));
    // A representation goes with its item only: one removed from an item
    // the server still has was replaced there.
    if (!item || !kept.items.contains(*item) || (type == representationsType && !kept.goneFromServer.contains(*item)))
        return false;
    // The item stays, and goes to the server again whole, as new records.
    // The server may still have some of them (a representation the deleting
    // computer never had): they stay "offered", so that a later deletion
    // still reaches it.
    QStringList names{SyncRecord::recordName(*item, itemsType)};
    for (const Row &row :
         connection.query(R"(SELECT lower("id") FROM "main"."itemRepresentations" WHERE "itemID" = ?)", *item))
        names << SyncRecord::recordName(row.text(0), representationsType);
    for (const QString &record : std::as_const(names)) {
        std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, record);
        if (!metadata || metadata->state != RecordState::live)
            continue;
        if (metadata->changeTag || metadata->offered) {
            metadata->changeTag.reset();
            metadata->knownBody.reset();
            metadata->knownParent.reset();
            metadata->offered = true;
            SyncMetadata::storeRecord(connection, *metadata);
            SyncMetadata::queue(connection, record, Kind::save);
        }
    }
    return true;
}

SyncExchange::Applied SyncExchange::applyRecord(Connection &connection, const Incoming &incoming)
{
    const SyncRecord &record = incoming.record;
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(record.name);
    if (!name)
        return Applied::skipped;
    const SyncTable &table = *name->table;
    std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, record.name);
    if (metadata) {
        const std::optional<PendingChange> pending = SyncMetadata::pendingChange(connection, record.name);
        const bool known = metadata->changeTag == record.changeTag && !incoming.forced;
        // A pruned item comes back only whole, with its representations.
        const bool prunedItem = metadata->state == RecordState::pruned && record.type == itemsType && !incoming.forced;
        // A deletion not yet confirmed wins.
        const bool deletedHere = metadata->state == RecordState::deleted && pending && pending->kind == Kind::deletion;
        if (known || prunedItem || deletedHere) {
            connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ? AND "changeTag" <= ?)", record.name,
                               record.changeTag.value_or(0));
            return Applied::skipped;
        }
    }

    const std::optional<SyncRecord> known = metadata ? metadata->known() : std::nullopt;
    const QString pk = metadata ? metadata->pk : name->pk;
    QByteArray localDigest;
    std::optional<LocalRow> local;
    try {
        local = SyncRows::read(connection, table, pk,
                               metadata && metadata->state == RecordState::live ? metadata->dataDigest : std::nullopt,
                               &localDigest);
    } catch (const std::exception &error) {
        qCWarning(lcSync, "Cannot read %s to merge into it: %s", qPrintable(record.name), error.what());
        return Applied::skipped;
    }
    // A pruned row coming back whole keeps the change it had not sent.
    std::optional<LocalRow> pruned;
    if (!local && metadata && metadata->prunedRow)
        pruned = prunedRowOf(table, *metadata->prunedRow);
    const qint64 localTime = metadata ? metadata->modifiedAt : -1;
    const MergeOutcome outcome = mergeIncomingRecord(table, record, known, local ? local : pruned, localTime,
                                                     metadata ? metadata->times : ColumnTimes{-1, {}});

    // The statement: an insert of every column, or an update of those the
    // merge gives the row. A BLOB comes from the staged asset.
    std::string sql;
    QList<DatabaseValue> values;
    bool writesBlob = false;
    std::optional<QByteArray> blobDigest;
    const auto valueOf = [&](const SyncColumn &column, std::string &placeholder) -> bool {
        const ColumnValue value = pruned && !outcome.columnsToWrite.contains(QString(column.name))
                                      ? pruned->value(QString(column.name))
                                      : recordColumnValue(outcome.merged, column);
        if (const auto *asset = std::get_if<AssetReference>(&value)) {
            if (!connection.query(R"(SELECT 1 FROM "sync_assets" WHERE "digest" = ?)", asset->digest).next())
                return false;
            placeholder = "(SELECT \"data\" FROM \"sync_assets\" WHERE \"digest\" = ?)";
            values.append(asset->digest);
            writesBlob = true;
            blobDigest = asset->digest;
        } else if (const auto *scalar = std::get_if<SyncValue>(&value)) {
            placeholder = "?";
            DatabaseValue stored = scalar->toSql(column.kind);
            // The row it refers to may have its id in upper case here.
            for (const SyncReference &reference : table.references()) {
                if (reference.column == column.name && std::holds_alternative<QString>(stored))
                    stored = storedKey(connection, std::get<QString>(stored), reference.type);
            }
            values.append(stored);
        } else {
            placeholder = "?";
            values.append(DatabaseValue());
        }
        return true;
    };
    bool complete = true;
    if (!local) {
        std::string columns, placeholders;
        for (const SyncColumn &column : table.columns()) {
            std::string placeholder;
            complete = complete && valueOf(column, placeholder);
            columns += (columns.empty() ? "" : ", ") + quoted(column.name);
            placeholders += (placeholders.empty() ? "" : ", ") + placeholder;
        }
        sql = "INSERT INTO \"main\"." + quoted(table.recordType()) + " (" + columns + ") VALUES (" + placeholders + ")";
    } else if (!outcome.columnsToWrite.isEmpty()) {
        std::string assignments;
        for (const SyncColumn &column : table.columns()) {
            if (!outcome.columnsToWrite.contains(QString(column.name)))
                continue;
            std::string placeholder;
            complete = complete && valueOf(column, placeholder);
            assignments += (assignments.empty() ? "" : ", ") + quoted(column.name) + " = " + placeholder;
        }
        sql = "UPDATE \"main\"." + quoted(table.recordType()) + " SET " + assignments + " WHERE \"id\" = ?";
        values.append(pk);
    }
    if (!complete) {
        park(connection, record); // its bytes come with the next attempt
        return Applied::parked;
    }
    if (!sql.empty()) {
        try {
            connection.executeValues(std::string_view(sql), values);
        } catch (const DatabaseError &error) {
            if (!isForeignKeyFailure(error)) {
                qCWarning(lcSync, "Cannot apply the sync record %s: %s", qPrintable(record.name),
                          qPrintable(error.message()));
                return Applied::skipped;
            }
            // A parent has not arrived. One deleted here may still come
            // back (a computer that had it pinned sends it again whole); if
            // not, the record's own deletion follows, which drops it.
            park(connection, record);
            return Applied::parked;
        }
    }

    RecordMetadata stored = metadata.value_or(RecordMetadata{});
    if (!metadata) {
        stored.name = record.name;
        stored.pk = name->pk;
        stored.type = record.type;
        // Not changed here yet: its columns have the record's times, and the
        // row the later of the record's and this computer's current time.
        stored.modifiedAt = connection.query("SELECT quorin_sync_now_ns()")
                                .first([](const Row &row) { return row.integer(0); })
                                .value_or(0);
        stored.times.base = outcome.merged.recordTime();
    }
    takeTimes(stored, outcome.merged, outcome.columnsToWrite);
    if (const auto parent = table.parentColumn()) {
        const std::optional<QString> key = keyValue(outcome.merged, *parent);
        stored.parentPK = key ? std::optional(storedKey(connection, *key, *table.parentType())) : std::nullopt;
    }
    stored.changeTag = record.changeTag;
    stored.knownBody = RecordCodec::encodeBody(outcome.merged);
    stored.knownParent = outcome.merged.parentName;
    if (outcome.keptNewerValues) {
        // The server's copy holds older values than K had (a record sent
        // again whole by a computer that kept it, over its deletion): K is
        // the server's copy, and the newer values here go to it.
        stored.knownBody = RecordCodec::encodeBody(record);
        stored.knownParent = record.parentName;
        SyncMetadata::queue(connection, record.name, Kind::save);
    }
    stored.state = RecordState::live;
    stored.prunedRow.reset();
    stored.contentHash.reset();
    if (pruned && !SyncMetadata::pendingChange(connection, record.name))
        SyncMetadata::queue(connection, record.name, Kind::save); // its kept change still goes
    if (writesBlob)
        stored.dataDigest = blobDigest;
    else if (!localDigest.isEmpty())
        stored.dataDigest = localDigest;
    else if (!local)
        stored.dataDigest = dataDigestOf(outcome.merged);
    stored.oversized = false;
    SyncMetadata::storeRecord(connection, stored);
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", record.name);
    return Applied::applied;
}

void SyncExchange::park(Connection &connection, const SyncRecord &record)
{
    const std::optional<QString> item = keyValue(record, QLatin1StringView("itemID"));
    const std::optional<QString> pinboard = keyValue(record, QLatin1StringView("pinboardID"));
    connection.execute(R"(INSERT OR REPLACE INTO "sync_parked"
("name", "type", "rank", "changeTag", "parentName", "body", "itemRef", "pinboardRef", "digest")
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))",
                       record.name, record.type, qint64(parkedRank(record.type)), record.changeTag.value_or(0),
                       record.parentName, RecordCodec::encodeBody(record),
                       item ? std::optional(SyncRecord::recordName(*item, itemsType)) : std::nullopt,
                       pinboard ? std::optional(SyncRecord::recordName(*pinboard, pinboardsType)) : std::nullopt,
                       dataDigestOf(record));
}

void SyncExchange::retryParked()
{
    const QList<SyncRecord> parked = write([](Connection &connection) {
        QList<SyncRecord> records;
        for (const Row &row : connection.query(R"(SELECT "name", "type", "changeTag", "parentName", "body"
FROM "sync_parked" ORDER BY "rank", rowid)")) {
            SyncRecord identity;
            identity.name = row.text(0);
            identity.type = row.text(1);
            identity.changeTag = row.integer(2);
            if (!row.isNull(3))
                identity.parentName = row.text(3);
            try {
                records.append(RecordCodec::decode(std::move(identity), row.bytes(4)));
            } catch (const std::exception &) {}
        }
        return records;
    });
    if (!parked.isEmpty())
        applyIncoming(parked, {}, true);
}

} // namespace quorin
