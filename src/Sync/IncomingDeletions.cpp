#include "Sync/IncomingDeletions.h"

#include "Sync/ExchangeRows.h"
#include "Sync/ExchangeSession.h"
#include "Sync/SyncMetadata.h"

#include <QMap>

#include <algorithm>

namespace quorin {

using namespace ExchangeRows;

namespace {

// An item that deletions reach here, and whether it is pinned through an
// entry the server has not confirmed (so that no other computer can have
// deleted it) or taken back by a copy.
struct ReachedItem {
    QString name;
    bool kept = false;
    bool byRepresentation = false;
    QStringList confirmedEntries;
};

// The stored id of the item that the deletion of the record `name` reaches:
// the item's own, or a representation's item.
std::optional<QString> itemReached(Connection &connection, const SyncRows::RecordName &name)
{
    const QString type(name.table->recordType());
    if (type == itemsType)
        return storedPK(connection, name);
    if (type == representationsType)
        return itemOfRepresentation(connection, storedPK(connection, name));
    return std::nullopt;
}

// The live item whose stored id is `item`, with its pinboard entries; none
// when it is not live here.
std::optional<ReachedItem> reachedItem(Connection &connection, const QString &item)
{
    ReachedItem entry;
    entry.name = SyncRecord::recordName(item, itemsType);
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, entry.name);
    if (!metadata || metadata->state != RecordState::live)
        return std::nullopt;
    entry.kept = metadata->takenBack;
    for (const Row &row : connection.query(R"(SELECT lower(e."id") || ':pinboardEntries', m."changeTag"
FROM "main"."pinboardEntries" e LEFT JOIN "sync_records" m ON m."name" = lower(e."id") || ':pinboardEntries'
WHERE e."itemID" = ?)",
                                           item)) {
        if (row.isNull(1))
            entry.kept = true;
        else
            entry.confirmedEntries << row.text(0);
    }
    return entry;
}

// The live items that `deletions` reach here, by their stored ids.
QMap<QString, ReachedItem> itemsReached(Connection &connection, const QList<RecordID> &deletions)
{
    QMap<QString, ReachedItem> items;
    for (const RecordID &deletion : deletions) {
        const std::optional<SyncRows::RecordName> name = SyncRows::parseName(deletion.name);
        if (!name)
            continue;
        const std::optional<QString> item = itemReached(connection, *name);
        if (!item)
            continue;
        auto found = items.find(*item);
        if (found == items.end()) {
            const std::optional<ReachedItem> entry = reachedItem(connection, *item);
            if (!entry)
                continue;
            found = items.insert(*item, *entry);
        }
        found->byRepresentation = found->byRepresentation || name->table->recordType() == representationsType;
    }
    return items;
}

} // namespace

IncomingDeletions::KeptItems IncomingDeletions::keptItems(const QList<RecordID> &deletions)
{
    const QMap<QString, ReachedItem> items =
        m_session.write([&](Connection &connection) { return itemsReached(connection, deletions); });

    // A confirmed entry that the server still has was not deleted with the
    // item: the computer that deleted the item did not know it (it sends the
    // deletion of an item's entries no later than the item's own). For a
    // representation: whether its item is gone from the server too.
    QStringList asked;
    for (const ReachedItem &item : items) {
        if (!item.kept)
            asked += item.confirmedEntries;
        if (item.byRepresentation)
            asked << item.name;
    }
    QSet<QString> live;
    if (!asked.isEmpty()) {
        for (const SyncRecord &record :
             m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().fetchRecords(asked); }))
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

void IncomingDeletions::apply(Connection &connection, const RecordID &deletion, const KeptItems &kept)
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
        SyncMetadata::queue(connection, child, PendingChange::Kind::deletion);
    // Marked first, the row goes under the layer's tag: the triggers queue
    // only the children still live here.
    connection.execute(
        std::string_view("DELETE FROM \"main\"." + quoted(name->table->recordType()) + " WHERE \"id\" = ?"), pk);
}

bool IncomingDeletions::keepItem(Connection &connection, const SyncRows::RecordName &name, const KeptItems &kept)
{
    const QString type(name.table->recordType());
    const std::optional<QString> item = itemReached(connection, name);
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
            SyncMetadata::queue(connection, record, PendingChange::Kind::save);
        }
    }
    return true;
}

} // namespace quorin
