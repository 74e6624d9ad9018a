#include "Sync/Exchange/RecordSender.h"

#include "Core/Logging.h"
#include "Persistence/AppDatabase.h"
#include "Sync/Exchange/ExchangeRows.h"
#include "Sync/Exchange/ExchangeSession.h"
#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Records/OutgoingRecordBuilder.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/RecordMerge.h"
#include "Sync/Stores/RecordStoreError.h"

#include <numeric>

namespace quorin {

using namespace ExchangeRows;
using Kind = PendingChange::Kind;

namespace {

// The first `limit` entries of the queue after the position `after`.
QList<PendingChange> pendingAfter(Connection &connection, qint64 after, int limit)
{
    QList<PendingChange> entries;
    for (const Row &row : connection.query(
             R"(SELECT "sequence", "name", "kind" FROM "sync_pending" WHERE "sequence" > ? ORDER BY "sequence"
LIMIT ?)",
             after, qint64(limit)))
        entries.append(
            {row.integer(0), row.text(1), row.text(2) == QLatin1StringView("delete") ? Kind::deletion : Kind::save});
    return entries;
}

// The row to send for the save `entry`, or what a prune left of it for its
// last change; none when nothing goes: a row that does not read is set
// aside, and one removed behind the layer's back is taken for pruned.
std::optional<LocalRow> rowToSend(Connection &connection, const PendingChange &entry, RecordMetadata &metadata,
                                  const SyncTable &table)
{
    const bool fromPrunedRow = metadata.state != RecordState::live;
    std::optional<LocalRow> row;
    QByteArray digest;
    try {
        row = fromPrunedRow ? prunedRowOf(table, *metadata.prunedRow)
                            : SyncRows::read(connection, table, metadata.pk, metadata.dataDigest, &digest);
    } catch (const std::exception &error) {
        RecordSender::setAside(connection, metadata,
                               QStringLiteral("its row does not read: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    if (!row) {
        // Removed behind the layer's back: never a deletion elsewhere.
        metadata.state = RecordState::pruned;
        metadata.prunedRow.reset();
        SyncMetadata::storeRecord(connection, metadata);
        SyncMetadata::fillContentHashes(connection, {entry.name});
        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
        return std::nullopt;
    }
    if (!digest.isEmpty() && metadata.dataDigest != digest) {
        metadata.dataDigest = digest;
        SyncMetadata::storeRecord(connection, metadata);
    }
    return row;
}

// The queued deletions of pinboard entries between the positions `after`
// and `before`.
QList<PendingChange> entryDeletionsBetween(Connection &connection, qint64 after, qint64 before)
{
    QList<PendingChange> entries;
    for (const Row &row : connection.query(R"(SELECT p."sequence", p."name" FROM "sync_pending" p
JOIN "sync_records" m ON m."name" = p."name"
WHERE p."sequence" > ? AND p."sequence" < ? AND p."kind" = 'delete' AND m."type" = 'pinboardEntries'
ORDER BY p."sequence")",
                                           after, before))
        entries.append({row.integer(0), row.text(1), Kind::deletion});
    return entries;
}

// A child goes after the server has its parents, or with them, in the call
// that saves them first (`inBatch`: the names of the batch's saves): the
// queue is in the order of the last change, which may put a child first. A
// child of a record too large to send waits for good, as its parent stays
// here; so does one of a record set aside, until the parent goes.
bool waitsForParent(Connection &connection, const SyncTable &table, const LocalRow &row, const QSet<QString> &inBatch)
{
    bool waits = false;
    for (const SyncReference &reference : table.references()) {
        const ColumnValue key = row.value(QString(reference.column));
        const auto *text = std::get_if<SyncValue>(&key);
        const QString name =
            text ? SyncRecord::recordName(text->toText().value_or(QString()), QString(reference.type)) : QString();
        if (inBatch.contains(name))
            continue;
        const std::optional<RecordMetadata> parent = text ? SyncMetadata::record(connection, name) : std::nullopt;
        if (!parent || !parent->changeTag || parent->oversized || parent->setAside)
            waits = true;
    }
    return waits;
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
    // The item's kept types, as for a representation fetched (see
    // IncomingRecordWriter).
    const bool representation = table.recordType() == representationsType;
    if (representation)
        AppDatabase::forgetRepresentationTypes(connection, pk);
    connection.executeValues(
        std::string_view("UPDATE \"main\"." + quoted(table.recordType()) + " SET " + assignments + " WHERE \"id\" = ?"),
        values);
    if (representation)
        AppDatabase::forgetRepresentationTypes(connection, pk);
}

// The size of `record`'s body; none for a record no computer could read
// back: it stays here, and so do its children.
std::optional<qsizetype> bodySizeToSend(Connection &connection, const PendingChange &entry, RecordMetadata &metadata,
                                        const SyncRecord &record)
{
    const qsizetype bodySize = RecordCodec::encodeBody(record).size();
    if (bodySize <= RecordCodec::maximumSentBodySize)
        return bodySize;
    qCWarning(lcSync, "The record %s is too large to sync (%lld bytes); it stays on this computer.",
              qPrintable(entry.name), qlonglong(bodySize));
    metadata.oversized = true;
    SyncMetadata::storeRecord(connection, metadata);
    SyncMetadata::dequeue(connection, entry.name, entry.sequence);
    return std::nullopt;
}

// The queued changes of the item whose stored id is `item` and of its
// representations, in the queue's order. For an item of more records than
// a call holds, only the first of them and its own change: read by its
// children, the whole list would be read again for every call.
QList<PendingChange> queuedOfItem(Connection &connection, const QString &item)
{
    const qint64 children = connection
                                .query(R"(SELECT count(*) FROM (SELECT 1 FROM "sync_records"
WHERE "parentPK" = ? AND "parentType" = 'clipboardItems' LIMIT ?))",
                                       item, qint64(RecordSender::maximumCallRecords))
                                .first([](const Row &row) { return row.integer(0); })
                                .value_or(0);
    if (children < RecordSender::maximumCallRecords)
        return pendingOfItem(connection, item);
    const QString itemName = SyncRecord::recordName(item, itemsType);
    QList<PendingChange> entries;
    const std::optional<PendingChange> own = SyncMetadata::pendingChange(connection, itemName);
    // The queue in its order (CROSS JOIN keeps it the outer loop), up to the
    // first changes past a call.
    for (const Row &row : connection.query(R"(SELECT p."sequence", p."name", p."kind" FROM "sync_pending" p
CROSS JOIN "sync_records" m ON m."name" = p."name"
WHERE m."parentPK" = ? AND m."parentType" = 'clipboardItems' ORDER BY p."sequence" LIMIT ?)",
                                           item, qint64(RecordSender::maximumCallRecords) + 1))
        entries.append({row.integer(0), row.text(1),
                        row.text(2) == QLatin1StringView("delete") ? Kind::deletion : Kind::save});
    if (own)
        entries.append(*own);
    return entries;
}

// Lets retention take again the items that went across calls (see
// takeAcrossCalls) and have nothing of theirs queued any more, or are gone.
void releaseFinishedItems(Connection &connection)
{
    QStringList finished;
    for (const Row &row : connection.query(R"(SELECT "item" FROM "sync_unfinished_items")")) {
        const QString itemName = row.text(0);
        const std::optional<RecordMetadata> item = SyncMetadata::record(connection, itemName);
        // The queue in its order: an unfinished item's changes are at its
        // head, and a finished one's found nowhere once.
        const bool queued = item && (SyncMetadata::pendingChange(connection, itemName)
                                     || connection
                                            .query(R"(SELECT 1 FROM "sync_pending" p CROSS JOIN "sync_records" m
ON m."name" = p."name" WHERE m."parentPK" = ? AND m."parentType" = 'clipboardItems' LIMIT 1)",
                                                   item->pk)
                                            .next());
        if (!queued)
            finished << itemName;
    }
    for (const QString &itemName : std::as_const(finished))
        connection.execute(R"(DELETE FROM "sync_unfinished_items" WHERE "item" = ?)", itemName);
}

// The server confirmed the save `save` (none: a deletion) of `metadata`'s
// record with `result`.
void confirm(Connection &connection, RecordMetadata &metadata, const SyncRecord *save, const ModifyResult &result,
             qint64 sequence)
{
    if (save) {
        SyncRecord known = *save;
        known.changeTag = result.changeTag;
        metadata.changeTag = result.changeTag;
        metadata.knownBody = RecordCodec::encodeKeptBody(known);
        metadata.knownParent = known.parentName;
        metadata.prunedRow.reset();
        metadata.takenBack = false; // from now on, deletions elsewhere may know it
    } else {
        // Removed here and on the server, it keeps no metadata, unless it
        // changed again since its deletion went.
        const std::optional<PendingChange> queued = SyncMetadata::pendingChange(connection, result.name);
        if (metadata.state == RecordState::deleted && (!queued || queued->sequence == sequence)) {
            SyncMetadata::forgetRecord(connection, result.name);
            return;
        }
        metadata.changeTag.reset();
        metadata.knownBody.reset();
        metadata.knownParent.reset();
    }
    SyncMetadata::storeRecord(connection, metadata);
    SyncMetadata::dequeue(connection, result.name, sequence);
}

// The server holds another version of a record pruned here: with no row to
// merge into, its copy is merged into what the prune kept of the row, whose
// change is then built anew on it.
void mergeIntoPrunedRow(Connection &connection, RecordMetadata &metadata, const SyncRecord &server)
{
    const SyncTable *table = SyncTable::forRecordType(metadata.type);
    if (!table || incomingRecordFault(server) || !metadata.prunedRow)
        return;
    std::optional<LocalRow> kept = prunedRowOf(*table, *metadata.prunedRow);
    if (!kept)
        return;
    const MergeOutcome outcome =
        mergeIncomingRecord(*table, server, metadata.known(), kept, metadata.modifiedAt, metadata.times);
    takeTimes(metadata, outcome.merged, outcome.columnsToWrite);
    for (const SyncColumn &column : table->columns()) {
        if (outcome.columnsToWrite.contains(QString(column.name)))
            kept->columns.insert(QString(column.name), recordColumnValue(outcome.merged, column));
    }
    metadata.prunedRow = prunedRowJson(*table, *kept);
    metadata.changeTag = server.changeTag;
    metadata.knownBody = RecordCodec::encodeKeptBody(outcome.merged);
    metadata.knownParent = outcome.merged.parentName;
    SyncMetadata::storeRecord(connection, metadata);
}

} // namespace

// One batch of outgoing changes with the queue positions they came from,
// taken entry by entry inside one write of the history.
struct RecordSender::Outgoing {
    QList<SyncRecord> saves;
    QList<qint64> saveSequences;
    QList<QString> savePKs;     // the rows' ids as stored
    QList<qsizetype> saveBytes; // the sizes of their bodies
    QList<RecordID> deletions;
    QList<qint64> deletionSequences;
    qsizetype bytes = 0;

    int size() const { return int(saves.size() + deletions.size()); }
    bool full() const { return size() >= maximumCallRecords || bytes >= maximumCallBytes; }

    // Adds the change of the queue entry `entry` to the batch, or settles it
    // here (gone, unchanged, waiting for its parent, set aside, too large).
    void take(Connection &connection, const PendingChange &entry);
    // Takes what is still queued of every item that the batch changes, or
    // one of whose representations: a new item goes with its
    // representations, a representation's deletion with the saves of its
    // replacements, and an item's deletion with those of its representations
    // and of the entries deleted before it (the walk of the queue stopped at
    // `lastLooked`, the position of the last entry it looked at). All of it
    // when it fits in what is left of the call's bounds; otherwise what the
    // walk took of it is left for the next call, unless the item is larger
    // than a call: then as much as the call holds, its save first and its
    // deletion last. See the orderings in SyncMetadata.h.
    void takeWholeItems(Connection &connection, qint64 lastLooked);
    // The batch with its saves ordered parents first, so that other
    // computers fetch them before their children, and its deletions
    // children first.
    Outgoing parentsFirst() const;
    void leaveOut(const QSet<QString> &names);

private:
    // A pruned representation the server never confirmed, whose item goes:
    // it stays here only.
    static void settleUnsent(Connection &connection, const PendingChange &entry);
    // Takes as much of the item `itemName`'s queued changes `entries` (its
    // own save first) as the call holds, for an item larger than a call.
    void takeAcrossCalls(Connection &connection, const QString &itemName, QList<PendingChange> entries);
    QSet<QString> namesIn(const QList<PendingChange> &entries) const;
    void takeSave(Connection &connection, const PendingChange &entry, RecordMetadata &metadata, const SyncTable &table);

    // Notes the item that a change of `metadata`'s record reaches.
    void reach(const RecordMetadata &metadata);
    // Takes the queued changes of the item `item` and of its representations
    // that the batch has not looked at: the deletions that settle a kept
    // item pruned here (see deleteKeptPrunedItem) go in this call.
    void takeDeletionsOf(Connection &connection, const QString &item);

    // The queue positions looked at, and those of the saves left waiting for
    // a parent.
    QSet<qint64> m_looked;
    QSet<qint64> m_waiting;
    // Those of pruned representations the server never confirmed.
    QSet<qint64> m_unsent;
    QSet<QString> m_saved;
    // The stored ids of the items that the batch's changes reach.
    QSet<QString> m_itemsReached;
};

void RecordSender::Outgoing::reach(const RecordMetadata &metadata)
{
    if (metadata.type == itemsType)
        m_itemsReached.insert(metadata.pk);
    else if (metadata.type == representationsType && metadata.parentPK)
        m_itemsReached.insert(*metadata.parentPK);
}

void RecordSender::Outgoing::takeDeletionsOf(Connection &connection, const QString &item)
{
    for (const PendingChange &entry : pendingOfItem(connection, item)) {
        if (!m_looked.contains(entry.sequence))
            take(connection, entry);
    }
}

void RecordSender::Outgoing::take(Connection &connection, const PendingChange &entry)
{
    m_looked.insert(entry.sequence);
    std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
    const SyncTable *table = metadata ? SyncTable::forRecordType(metadata->type) : nullptr;
    if (!table) {
        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
        return;
    }
    if (entry.kind == Kind::deletion) {
        // A deletion goes only to a server that has (or may have) the record.
        if (metadata->changeTag || metadata->offered) {
            deletions.append({metadata->type, metadata->name});
            deletionSequences.append(entry.sequence);
            reach(*metadata);
        } else {
            SyncMetadata::forgetRecord(connection, entry.name);
        }
    } else if (metadata->state != RecordState::live && !(metadata->prunedRow && metadata->changeTag)) {
        // Removed since it was queued. The change of a pruned item goes only
        // to a server known to have the item: sent without a tag, it would
        // make the item there without the representations the prune took.
        // A representation the server never confirmed is settled with its
        // item's other changes (see takeWholeItems).
        if (metadata->type == itemsType && deleteKeptPrunedItem(connection, metadata->pk)) {
            takeDeletionsOf(connection, metadata->pk);
            return;
        }
        if (metadata->type == representationsType && metadata->state == RecordState::pruned && !metadata->changeTag
            && metadata->parentPK) {
            m_unsent.insert(entry.sequence);
            reach(*metadata);
            return;
        }
        if (metadata->changeTag || metadata->offered)
            SyncMetadata::dequeue(connection, entry.name, entry.sequence);
        else
            SyncMetadata::forgetRecord(connection, entry.name);
    } else {
        takeSave(connection, entry, *metadata, *table);
    }
}

void RecordSender::Outgoing::takeSave(Connection &connection, const PendingChange &entry, RecordMetadata &metadata,
                                      const SyncTable &table)
{
    const bool fromPrunedRow = metadata.state != RecordState::live;
    // An item the server holds no copy of goes saying what it holds (a
    // history written by another program may not), so that it shows
    // elsewhere: this computer holds all of it.
    if (!fromPrunedRow && metadata.type == itemsType && !metadata.changeTag)
        sayWhatItHolds(connection, metadata.pk);
    const std::optional<LocalRow> row = rowToSend(connection, entry, metadata, table);
    if (!row)
        return; // settled
    if (waitsForParent(connection, table, *row, m_saved)) {
        m_waiting.insert(entry.sequence); // stays queued
        return;
    }
    m_waiting.remove(entry.sequence);
    const std::optional<SyncRecord> known = metadata.known();
    OutgoingRecord outgoing = buildOutgoingRecord(table, entry.name, *row, known, metadata.times);
    // Every record goes with a modification time: one without is refused
    // everywhere. A row whose column times wait for the server's copy (see
    // ExchangeRows' narrowing of a pruned item's change) takes the row's
    // when it goes as new (a pin kept it against a deletion).
    if (outgoing.record.recordTime() < 0)
        outgoing.record.raiseRecordTime(std::max<qint64>(metadata.modifiedAt, 0));
    // Sealed anew since (see forgetServerCopies): sent whole, over the
    // version last had.
    if (!known)
        outgoing.record.changeTag = metadata.changeTag;
    if (!fromPrunedRow && !outgoing.supersededColumns.isEmpty()) {
        takeServerValues(connection, table, metadata.pk, outgoing.record, outgoing.supersededColumns);
        takeTimes(metadata, outgoing.record, outgoing.supersededColumns);
        SyncMetadata::storeRecord(connection, metadata);
    }
    if (!outgoing.changed) {
        if (fromPrunedRow) {
            metadata.prunedRow.reset();
            SyncMetadata::storeRecord(connection, metadata);
        }
        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
        return;
    }
    const std::optional<qsizetype> bodySize = bodySizeToSend(connection, entry, metadata, outgoing.record);
    if (!bodySize)
        return;
    if (!metadata.changeTag && !metadata.offered) {
        // Its reply may get lost after the server stored it.
        metadata.offered = true;
        SyncMetadata::storeRecord(connection, metadata);
    }
    m_saved.insert(entry.name);
    saves.append(std::move(outgoing.record));
    saveSequences.append(entry.sequence);
    savePKs.append(metadata.pk);
    saveBytes.append(*bodySize);
    bytes += *bodySize;
    reach(metadata);
}

void RecordSender::Outgoing::takeWholeItems(Connection &connection, qint64 lastLooked)
{
    QSet<QString> whole;
    while (!m_itemsReached.isEmpty()) {
        const QString item = *m_itemsReached.cbegin();
        m_itemsReached.remove(item);
        if (whole.contains(item))
            continue;
        whole.insert(item);
        // The item first: its representations may be waiting for it.
        QList<PendingChange> entries = queuedOfItem(connection, item);
        const QString itemName = SyncRecord::recordName(item, itemsType);
        std::stable_partition(entries.begin(), entries.end(),
                              [&](const PendingChange &entry) { return entry.name == itemName; });
        if (deleteKeptPrunedItem(connection, item)) {
            takeDeletionsOf(connection, item);
            continue;
        }
        if (const QSet<QString> left = leaveIncompletePrunedItem(connection, item); !left.isEmpty()) {
            leaveOut(left);
            // What still goes of the item's own change, built anew.
            const std::optional<PendingChange> own = SyncMetadata::pendingChange(connection, itemName);
            if (own && !full())
                take(connection, *own);
            continue;
        }
        const qsizetype untaken = std::count_if(entries.cbegin(), entries.cend(), [&](const PendingChange &entry) {
            return !m_looked.contains(entry.sequence) || m_waiting.contains(entry.sequence);
        });
        if (size() + untaken > maximumCallRecords) {
            if (entries.size() >= maximumCallRecords) {
                takeAcrossCalls(connection, itemName, entries);
            } else {
                // It fits in a call of its own: the next.
                leaveOut(namesIn(entries));
            }
            continue;
        }
        for (const PendingChange &entry : std::as_const(entries)) {
            if (m_unsent.contains(entry.sequence)) {
                settleUnsent(connection, entry);
                continue;
            }
            if (m_looked.contains(entry.sequence) && !m_waiting.contains(entry.sequence))
                continue;
            if (entry.kind == Kind::deletion && entry.name == itemName) {
                for (const PendingChange &pinned : entryDeletionsBetween(connection, lastLooked, entry.sequence)) {
                    if (!m_looked.contains(pinned.sequence))
                        take(connection, pinned);
                }
            }
            take(connection, entry);
        }
        // Over the call's bytes with other records: it goes whole in the
        // next call.
        if (bytes > maximumCallBytes) {
            const QSet<QString> names = namesIn(entries);
            const auto isItems = [&](const QString &name) { return names.contains(name); };
            const qsizetype own = std::count_if(m_saved.cbegin(), m_saved.cend(), isItems)
                                  + std::count_if(deletions.cbegin(), deletions.cend(),
                                                  [&](const RecordID &deletion) { return isItems(deletion.name); });
            if (size() > own)
                leaveOut(names);
        }
    }
}

void RecordSender::Outgoing::takeAcrossCalls(Connection &connection, const QString &itemName,
                                             QList<PendingChange> entries)
{
    // Its deletion goes last, in the call that takes the last of its
    // representations' deletions (and the entries deleted before it): this
    // one leaves at least one of them for it.
    const auto deletion = std::find_if(entries.cbegin(), entries.cend(), [&](const PendingChange &entry) {
        return entry.kind == Kind::deletion && entry.name == itemName;
    });
    if (deletion != entries.cend()) {
        leaveOut({itemName});
        entries.erase(deletion);
    }
    qsizetype untaken = std::count_if(entries.cbegin(), entries.cend(), [&](const PendingChange &entry) {
        return !m_looked.contains(entry.sequence) || m_waiting.contains(entry.sequence);
    });
    // Retention holds it here until the rest has gone: pruned between two
    // calls, the server would keep part of it for good (see SyncCapture).
    SyncMetadata::noteUnfinishedItem(connection, itemName);
    for (const PendingChange &entry : std::as_const(entries)) {
        if (size() >= maximumCallRecords - 1 || bytes >= maximumCallBytes || untaken <= 1)
            break;
        if (m_looked.contains(entry.sequence) && !m_waiting.contains(entry.sequence))
            continue;
        --untaken;
        if (m_unsent.contains(entry.sequence)) {
            settleUnsent(connection, entry);
            continue;
        }
        take(connection, entry);
    }
}

QSet<QString> RecordSender::Outgoing::namesIn(const QList<PendingChange> &entries) const
{
    QSet<QString> names;
    for (const PendingChange &entry : entries)
        names.insert(entry.name);
    return names;
}

RecordSender::Outgoing RecordSender::Outgoing::parentsFirst() const
{
    QList<int> order(saves.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sendRank(saves[a].type) < sendRank(saves[b].type); });
    Outgoing sorted;
    for (const int index : order) {
        sorted.saves.append(saves[index]);
        sorted.saveSequences.append(saveSequences[index]);
        sorted.savePKs.append(savePKs[index]);
        sorted.saveBytes.append(saveBytes[index]);
    }
    sorted.bytes = bytes;
    order.resize(deletions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return deletionRank(deletions[a].type) < deletionRank(deletions[b].type); });
    for (const int index : order) {
        sorted.deletions.append(deletions[index]);
        sorted.deletionSequences.append(deletionSequences[index]);
    }
    return sorted;
}

void RecordSender::Outgoing::settleUnsent(Connection &connection, const PendingChange &entry)
{
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
    if (metadata && metadata->offered)
        SyncMetadata::dequeue(connection, entry.name, entry.sequence);
    else
        SyncMetadata::forgetRecord(connection, entry.name);
}

void RecordSender::Outgoing::leaveOut(const QSet<QString> &names)
{
    m_saved -= names;
    for (qsizetype index = saves.size(); index-- > 0;) {
        if (names.contains(saves[index].name)) {
            bytes -= saveBytes[index];
            saves.removeAt(index);
            saveSequences.removeAt(index);
            savePKs.removeAt(index);
            saveBytes.removeAt(index);
        }
    }
    for (qsizetype index = deletions.size(); index-- > 0;) {
        if (names.contains(deletions[index].name)) {
            deletions.removeAt(index);
            deletionSequences.removeAt(index);
        }
    }
}

SendOutcome RecordSender::send(int limit)
{
    Outgoing batch = collect(limit);
    SendOutcome outcome;
    outcome.taken = batch.size();
    if (batch.size() == 0)
        return outcome;
    try {
        batch.leaveOut(contentBackOnServer(batch));
        batch.leaveOut(putAssets(batch));
        if (batch.size() > 0) {
            const QList<ModifyResult> results = m_session.storeCall(
                ExchangeActivity::sending, [&] { return m_session.store().modify(batch.saves, batch.deletions); });
            processResults(batch, results, outcome);
        }
    } catch (const RecordStoreError &error) {
        // The server answered: it stored nothing of the call. (Written
        // without the stop's check, which would hide the error.)
        if (error.kind() != RecordStoreError::Kind::unreachable && error.kind() != RecordStoreError::Kind::cancelled)
            m_session.database().write(SyncCapture::writeTag(), [](Connection &connection) {
                SyncMetadata::setState(connection, SyncMetadata::replyOwedKey, std::nullopt);
            });
        throw;
    }
    return outcome;
}

void RecordSender::setAside(Connection &connection, RecordMetadata &metadata, const QString &reason)
{
    qCWarning(lcSync,
              "The sync record %s cannot be sent (%s); it stays on this computer until it changes or sync "
              "starts again.",
              qPrintable(metadata.name), qPrintable(reason));
    metadata.setAside = true;
    SyncMetadata::storeRecord(connection, metadata);
    SyncMetadata::dequeue(connection, metadata.name);
}

RecordSender::Outgoing RecordSender::collect(int limit)
{
    return m_session
        .write([&](Connection &connection) {
            // The rows of a long list, read batch after batch, would stay
            // resident in the history's map.
            const Connection::UnmappedReads unmapped(connection);
            releaseFinishedItems(connection);
            Outgoing batch;
            qint64 after = 0;
            for (;;) {
                const QList<PendingChange> entries = pendingAfter(connection, after, limit);
                for (const PendingChange &entry : entries) {
                    after = entry.sequence;
                    batch.take(connection, entry);
                    if (batch.size() >= limit || batch.full())
                        break;
                }
                if (batch.size() >= limit || batch.full() || entries.size() < limit)
                    break;
            }
            batch.takeWholeItems(connection, after);
            // Until the call is answered (see SyncMetadata::replyOwedKey).
            if (batch.size() > 0)
                SyncMetadata::setState(connection, SyncMetadata::replyOwedKey, QStringLiteral("1"));
            return batch;
        })
        .parentsFirst();
}

// The deletions of representations left queued here by the deletion of
// their item (fetched, or this computer's own that went before them): the
// item is gone from here with no change of its own to go. When the server
// holds the item again, whole with them (a computer whose pin kept the card
// sent it again meanwhile), they would leave it saying more than it holds,
// for good: they stay queued, and the item's record, which the next fetch
// brings, gives them up and brings the card back whole (see RecordReceiver).
QSet<QString> RecordSender::contentBackOnServer(const Outgoing &batch)
{
    QMap<QString, QStringList> byItem;
    m_session.write([&](Connection &connection) {
        QSet<QString> itemsDeleted;
        for (const RecordID &deletion : batch.deletions) {
            if (deletion.type == itemsType)
                itemsDeleted.insert(deletion.name);
        }
        for (const RecordID &deletion : batch.deletions) {
            if (deletion.type != representationsType)
                continue;
            const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, deletion.name);
            if (!metadata || !metadata->parentPK)
                continue;
            const QString item = SyncRecord::recordName(*metadata->parentPK, itemsType);
            if (itemsDeleted.contains(item))
                continue;
            const std::optional<RecordMetadata> parent = SyncMetadata::record(connection, item);
            if ((parent && parent->state != RecordState::deleted) || SyncMetadata::pendingChange(connection, item))
                continue;
            byItem[item] << deletion.name;
        }
    });
    QSet<QString> waiting;
    if (byItem.isEmpty())
        return waiting;
    const QStringList items = byItem.keys();
    for (const SyncRecord &item :
         m_session.storeCall(ExchangeActivity::sending, [&] { return m_session.store().fetchRecords(items); })) {
        QList<SyncRecord> copy =
            m_session.storeCall(ExchangeActivity::sending, [&] { return m_session.store().fetchChildren(item.name); });
        copy.append(item);
        QSet<QString> held;
        for (const SyncRecord &record : std::as_const(copy))
            held.insert(record.name);
        const QStringList &deletions = byItem.value(item.name);
        if (!wholeOnServer(item.name, copy)
            || !std::all_of(deletions.cbegin(), deletions.cend(),
                            [&](const QString &name) { return held.contains(name); }))
            continue;
        qCInfo(lcSync, "The sync record %s is on the server again, whole: its content deleted here stays there.",
               qPrintable(item.name));
        for (const QString &name : deletions)
            waiting.insert(name);
    }
    return waiting;
}

QSet<QString> RecordSender::putAssets(const Outgoing &batch)
{
    // The batch's assets, each with the index of the save that holds it.
    QList<std::pair<qsizetype, AssetReference>> assets;
    for (qsizetype index = 0; index < batch.saves.size(); ++index) {
        if (!SyncTable::forRecordType(batch.saves[index].type))
            continue;
        for (const AssetReference &asset : batch.saves[index].assets)
            assets.append({index, asset});
    }
    // Those the server lacks, asked about many in a call.
    QList<std::pair<qsizetype, AssetReference>> missing;
    for (qsizetype from = 0; from < assets.size(); from += maximumPutAssets) {
        const auto part = assets.mid(from, maximumPutAssets);
        QList<QByteArray> digests;
        for (const auto &[index, asset] : part)
            digests.append(asset.digest);
        const QList<bool> held = m_session.storeCall(ExchangeActivity::sending,
                                                     [&] { return m_session.store().hasAssets(digests); });
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (!held.value(i))
                missing.append(part[i]);
        }
    }
    // Read and put in parts within a put's bounds (an asset larger than
    // them alone).
    QSet<QString> leftOut;
    for (qsizetype next = 0; next < missing.size();) {
        qsizetype end = next;
        qint64 bytes = 0;
        while (end < missing.size()
               && (end == next
                   || (end - next < maximumPutAssets && bytes + missing[end].second.size <= maximumPutBytes)))
            bytes += missing[end++].second.size;
        // Read where the rows are read, past the history's map (see
        // collect).
        const QList<std::optional<QByteArray>> read = m_session.database().read([&](Connection &connection) {
            const Connection::UnmappedReads unmapped(connection);
            QList<std::optional<QByteArray>> blobs;
            for (qsizetype i = next; i < end; ++i) {
                const qsizetype index = missing[i].first;
                blobs.append(SyncRows::blob(connection, *SyncTable::forRecordType(batch.saves[index].type),
                                            batch.savePKs[index]));
            }
            return blobs;
        });
        QList<std::pair<QByteArray, QByteArray>> puts;
        for (qsizetype i = next; i < end; ++i) {
            const SyncRecord &save = batch.saves[missing[i].first];
            const std::optional<QByteArray> &blob = read[i - next];
            if (leftOut.contains(save.name))
                continue;
            if (!blob || SyncRows::digest(*blob) != missing[i].second.digest) {
                // Deleted since (its deletion is queued), or changed: its
                // bytes are read again for the next batch.
                leftOut.insert(save.name);
                m_session.write([&](Connection &connection) {
                    connection.execute(R"(UPDATE "sync_records" SET "dataDigest" = NULL WHERE "name" = ?)", save.name);
                });
                continue;
            }
            puts.append({missing[i].second.digest, *blob});
        }
        if (!puts.isEmpty())
            m_session.storeCall(ExchangeActivity::sending, [&] { m_session.store().putAssets(puts); });
        next = end;
    }
    return leftOut;
}

void RecordSender::processResults(const Outgoing &batch, const QList<ModifyResult> &results, SendOutcome &outcome)
{
    using Status = ModifyResult::Status;
    m_session.write([&](Connection &connection) {
        SyncMetadata::setState(connection, SyncMetadata::replyOwedKey, std::nullopt);
        QList<SeenRecord> confirmed;
        for (const ModifyResult &result : results) {
            if (result.status == Status::saved && result.changeTag)
                confirmed.append({result.name, *result.changeTag, result.digest});
        }
        SyncMetadata::noteSeen(connection, confirmed);
        // The items whose save the server refused, and those whose content
        // it changed in this call.
        QSet<QString> refusedItems;
        QSet<QString> contentChanged;
        for (qsizetype index = 0; index < results.size(); ++index) {
            const ModifyResult &result = results[index];
            const bool isSave = index < batch.saves.size();
            const qint64 sequence =
                isSave ? batch.saveSequences[index] : batch.deletionSequences[index - batch.saves.size()];
            std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, result.name);
            if (metadata && metadata->type == representationsType && metadata->parentPK
                && result.status == Status::saved)
                contentChanged.insert(*metadata->parentPK);
            else if (metadata && metadata->type == itemsType && metadata->state == RecordState::live
                     && result.status == Status::serverRecordChanged)
                refusedItems.insert(metadata->pk);
            switch (result.status) {
            case Status::saved:
                m_assetsMissing.remove(result.name);
                if (metadata)
                    confirm(connection, *metadata, isSave ? &batch.saves[index] : nullptr, result, sequence);
                break;
            case Status::serverRecordChanged:
                if (!result.serverRecord)
                    break;
                if (metadata && metadata->state == RecordState::pruned)
                    mergeIntoPrunedRow(connection, *metadata, *result.serverRecord);
                else
                    outcome.serverCopies.append(*result.serverRecord);
                break;
            case Status::unknownItem:
                // Deleted on the server while edited here: the deletion wins,
                // as one fetched does.
                if (isSave)
                    outcome.deletedThere.append({batch.saves[index].type, result.name});
                break;
            case Status::zoneNotFound:
                outcome.zoneMissing = true;
                break;
            case Status::notKept:
                // Sent whole again, and still refused: a record that the
                // server will not keep does not hold the rest of the queue up.
                if (metadata)
                    setAside(connection, *metadata, QStringLiteral("the server does not keep it"));
                break;
            case Status::assetMissing:
                // Its assets were put before the save: the next batch puts
                // them again, but a server that drops them again does not
                // hold the rest of the queue up.
                if (isSave && metadata && m_assetsMissing.contains(result.name)) {
                    m_assetsMissing.remove(result.name);
                    setAside(connection, *metadata, QStringLiteral("the server does not keep its bytes"));
                } else if (isSave) {
                    m_assetsMissing.insert(result.name);
                }
                break;
            }
        }
        // The server holds the item's new content under its copy from
        // before, until the item's save goes again over the copy it refused
        // with: retention holds it here until then, as it holds one going
        // across calls (pruned meanwhile, the server would keep that mix for
        // good).
        for (const QString &item : std::as_const(refusedItems)) {
            if (contentChanged.contains(item))
                SyncMetadata::noteUnfinishedItem(connection, SyncRecord::recordName(item, itemsType));
        }
        releaseFinishedItems(connection);
    });
}

} // namespace quorin
