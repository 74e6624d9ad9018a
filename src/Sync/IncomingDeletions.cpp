#include "Sync/IncomingDeletions.h"

#include "Core/Logging.h"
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
    bool deleted = false; // its own deletion is among the deletions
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
QMap<QString, ReachedItem> itemsReachedHere(Connection &connection, const QList<RecordID> &deletions)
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
        found->deleted = found->deleted || name->table->recordType() == itemsType;
    }
    return items;
}

// Sends the live record `name` to the server again, as a new record: the
// server may still have it (a representation the deleting computer never
// had), so it stays "offered", and a later deletion still reaches it.
void sendAgain(Connection &connection, const QString &name)
{
    std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
    if (!metadata || metadata->state != RecordState::live || !(metadata->changeTag || metadata->offered))
        return;
    metadata->changeTag.reset();
    metadata->knownBody.reset();
    metadata->knownParent.reset();
    metadata->offered = true;
    SyncMetadata::storeRecord(connection, *metadata);
    SyncMetadata::queue(connection, name, PendingChange::Kind::save);
}

} // namespace

IncomingDeletions::ItemsReached IncomingDeletions::itemsReached(const QList<RecordID> &deletions)
{
    const QMap<QString, ReachedItem> items =
        m_session.write([&](Connection &connection) { return itemsReachedHere(connection, deletions); });

    // A confirmed entry that the server still has was not deleted with the
    // item: the computer that deleted the item did not know it (it sends the
    // deletion of an item's entries no later than the item's own). For a
    // representation whose item's deletion is not among these: whether its
    // item is gone from the server too.
    QStringList asked;
    for (const ReachedItem &item : items) {
        if (!item.kept)
            asked += item.confirmedEntries;
        if (item.byRepresentation && !item.deleted)
            asked << item.name;
    }
    QSet<QString> live;
    if (!asked.isEmpty()) {
        for (const SyncRecord &record :
             m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().fetchRecords(asked); }))
            live.insert(record.name);
    }
    QSet<QString> deletedNames;
    for (const RecordID &deletion : deletions)
        deletedNames.insert(deletion.name);
    ItemsReached reached;
    // An item deleted in pages: the representations whose deletions came
    // in earlier ones wait for it here, but the server holds them no more.
    // Their deletions are done once, not sent back when the item goes.
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        if (!item->deleted)
            continue;
        const QStringList waiting = m_session.write([&](Connection &connection) {
            QStringList names;
            for (const Row &row : connection.query(R"(SELECT "name" FROM "sync_records"
WHERE "parentPK" = ? AND "parentType" = 'clipboardItems' AND "type" = 'itemRepresentations'
  AND "state" = 'live' AND NOT "offered")",
                                                   item.key())) {
                if (!deletedNames.contains(row.text(0)))
                    names << row.text(0);
            }
            return names;
        });
        if (waiting.isEmpty())
            continue;
        QSet<QString> onServer;
        for (const SyncRecord &child : m_session.storeCall(ExchangeActivity::fetching,
                                                           [&] { return m_session.store().fetchChildren(item->name); }))
            onServer.insert(child.name);
        for (const QString &name : waiting) {
            if (!onServer.contains(name))
                reached.deletedInEarlierPages.insert(name);
        }
    }
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        const bool pinned = std::any_of(item->confirmedEntries.cbegin(), item->confirmedEntries.cend(),
                                        [&](const QString &entry) { return live.contains(entry); });
        if (item->kept || pinned)
            reached.kept.insert(item.key());
        if (item->deleted) {
            reached.deleted.insert(item.key());
            reached.notOnServer.insert(item.key());
        } else if (item->byRepresentation && !live.contains(item->name)) {
            reached.notOnServer.insert(item.key());
        } else if (item->byRepresentation) {
            // Saves go before deletions in one call: a representation that
            // replaced the deleted one is on the server already.
            const QList<SyncRecord> children = m_session.storeCall(
                ExchangeActivity::fetching, [&] { return m_session.store().fetchChildren(item->name); });
            if (std::any_of(children.cbegin(), children.cend(), [&](const SyncRecord &child) {
                    return child.type == representationsType && !deletedNames.contains(child.name);
                }))
                reached.replaced.insert(item.key());
        }
    }
    return reached;
}

void IncomingDeletions::apply(Connection &connection, const RecordID &deletion, const ItemsReached &reached)
{
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(deletion.name);
    if (!name)
        return;
    if (keepItem(connection, *name, reached) || keepRepresentation(connection, *name, reached))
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
    // Representations whose deletions came first go with the row, quietly.
    if (metadata.type == itemsType) {
        for (const QString &child : reached.deletedInEarlierPages) {
            std::optional<RecordMetadata> gone = SyncMetadata::record(connection, child);
            if (!gone || gone->parentPK != pk || gone->state != RecordState::live)
                continue;
            SyncMetadata::dequeue(connection, child);
            gone->state = RecordState::deleted;
            gone->changeTag.reset();
            gone->knownBody.reset();
            gone->knownParent.reset();
            gone->dataDigest.reset();
            SyncMetadata::storeRecord(connection, *gone);
        }
    }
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

bool IncomingDeletions::keepItem(Connection &connection, const SyncRows::RecordName &name, const ItemsReached &reached)
{
    const QString type(name.table->recordType());
    const std::optional<QString> item = itemReached(connection, name);
    // A representation goes with its item only (see keepRepresentation).
    if (!item || !reached.kept.contains(*item) || (type == representationsType && !reached.notOnServer.contains(*item)))
        return false;
    // The item stays, and goes to the server again whole, as new records.
    sendAgain(connection, SyncRecord::recordName(*item, itemsType));
    for (const Row &row :
         connection.query(R"(SELECT lower("id") FROM "main"."itemRepresentations" WHERE "itemID" = ?)", *item))
        sendAgain(connection, SyncRecord::recordName(row.text(0), representationsType));
    return true;
}

bool IncomingDeletions::keepRepresentation(Connection &connection, const SyncRows::RecordName &name,
                                           const ItemsReached &reached)
{
    if (name.table->recordType() != representationsType)
        return false;
    const std::optional<QString> item = itemReached(connection, name);
    if (!item || reached.deleted.contains(*item) || reached.replaced.contains(*item) || !reachedItem(connection, *item))
        return false;
    // Its item's deletion is still to come: it takes the representation with
    // it, or the item stays whole.
    if (reached.notOnServer.contains(*item))
        return true;
    const QString representation = SyncRecord::recordName(name.pk, representationsType);
    qCInfo(lcSync, "Kept the sync record %s: its item stays and holds nothing else on the server.",
           qPrintable(representation));
    sendAgain(connection, representation);
    return true;
}

} // namespace quorin
