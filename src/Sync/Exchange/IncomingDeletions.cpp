#include "Sync/Exchange/IncomingDeletions.h"

#include "Core/Logging.h"
#include "Persistence/AppDatabase.h"
#include "Sync/Exchange/ExchangeRows.h"
#include "Sync/Exchange/ExchangeSession.h"
#include "Sync/Exchange/RecordSender.h"
#include "Sync/Metadata/SyncMetadata.h"

#include <QMap>

#include <algorithm>

namespace quorin {

using namespace ExchangeRows;

namespace {

// An item that deletions reach here, whether a copy took it back, and the
// pins that may keep it.
struct ReachedItem {
    QString name;
    bool takenBack = false;
    bool deletionFetched = false; // see RecordMetadata
    bool byRepresentation = false;
    bool deleted = false; // its own deletion is among the deletions
    QList<IncomingDeletions::Pin> pins;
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
    entry.takenBack = metadata->takenBack;
    entry.deletionFetched = metadata->deletionFetched;
    for (const Row &row : connection.query(R"(SELECT lower(e."id") || ':pinboardEntries', m."changeTag" IS NOT NULL,
  lower(e."pinboardID") || ':pinboards', b."changeTag" IS NOT NULL
FROM "main"."pinboardEntries" e LEFT JOIN "sync_records" m ON m."name" = lower(e."id") || ':pinboardEntries'
LEFT JOIN "sync_records" b ON b."name" = lower(e."pinboardID") || ':pinboards'
WHERE e."itemID" = ?)",
                                           item))
        entry.pins.append({row.text(0), row.text(2), row.integer(1) != 0, row.integer(3) != 0});
    return entry;
}

// The live items that `deletions` reach here, by their stored ids, with
// the pins in `fetchedPins` (see itemFates) among their confirmed ones: the
// server holds each at a tag this computer has reached.
QMap<QString, ReachedItem> itemsReachedHere(Connection &connection, const QList<RecordID> &deletions,
                                            const QMap<QString, QList<IncomingDeletions::Pin>> &fetchedPins)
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
            std::optional<ReachedItem> entry = reachedItem(connection, *item);
            if (!entry)
                continue;
            for (IncomingDeletions::Pin fetched : fetchedPins.value(entry->name)) {
                if (std::any_of(entry->pins.cbegin(), entry->pins.cend(),
                                [&](const IncomingDeletions::Pin &pin) { return pin.entry == fetched.entry; }))
                    continue;
                // A pinboard removed here keeps nothing; one not known here
                // yet is on the server, or comes.
                const std::optional<RecordMetadata> pinboard = SyncMetadata::record(connection, fetched.pinboard);
                if (pinboard && pinboard->state != RecordState::live)
                    continue;
                fetched.pinboardConfirmed = !pinboard || pinboard->changeTag;
                entry->pins << fetched;
            }
            found = items.insert(*item, *entry);
        }
        found->byRepresentation = found->byRepresentation || name->table->recordType() == representationsType;
        found->deleted = found->deleted || name->table->recordType() == itemsType;
    }
    return items;
}

// Forgets the server's copy of the live record `name`; `offered`: whether
// the server may hold it anew; `superseded`: that it is (see RecordMetadata;
// one stays so until it goes). False when it is not live here.
bool forgetServerCopy(Connection &connection, const QString &name, bool offered, bool superseded = false)
{
    std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
    if (!metadata || metadata->state != RecordState::live)
        return false;
    metadata->changeTag.reset();
    metadata->knownBody.reset();
    metadata->knownParent.reset();
    metadata->offered = offered;
    metadata->superseded = metadata->superseded || superseded;
    SyncMetadata::storeRecord(connection, *metadata);
    return true;
}

// Notes the item whose stored id is `item` as one that holds replaced
// content (representations whose deletions are deferred, or superseded):
// dropReplacedContent looks at those items only.
void noteReplacedContent(Connection &connection, const QString &item)
{
    connection.execute(R"(INSERT OR IGNORE INTO "sync_replaced_content" ("item") VALUES (?))", item);
}

// Sends the live record `name` to the server again, as a new record: the
// server may still have it (a representation the deleting computer never
// had), so it stays "offered", and a later deletion still reaches it. One
// never sent goes as it would anyway; one whose deletion is deferred here
// goes again with its item. `supersededIn`: the item of a representation
// sent again as superseded.
void sendAgain(Connection &connection, const QString &name,
               const std::optional<QString> &supersededIn = std::nullopt)
{
    if (!forgetServerCopy(connection, name, true, supersededIn.has_value()))
        return;
    SyncMetadata::queue(connection, name, PendingChange::Kind::save);
    if (supersededIn)
        noteReplacedContent(connection, *supersededIn);
}

// Keeps the live representation `name` of the item whose stored id is
// `item` here with its fetched deletion deferred: the server holds it no
// more (a save of it sent again and not confirmed went before that
// deletion, or comes in a later page).
void deferDeletion(Connection &connection, const QString &name, const QString &item)
{
    if (forgetServerCopy(connection, name, false))
        noteReplacedContent(connection, item);
}

// Whether a representation's deletion is deferred: its deletion was
// fetched, and it stays here for its card's sake (see keepRepresentation).
// Its server copy is forgotten; it is neither offered nor queued.
constexpr char deferredRepresentation[] =
    R"(m."state" = 'live' AND m."changeTag" IS NULL AND NOT m."offered"
  AND NOT EXISTS (SELECT 1 FROM "sync_pending" p WHERE p."name" = m."name"))";

// The representations of the item whose stored id is `item`: each one's
// stored id, bytes, change tag (none: not confirmed), whether its deletion
// is deferred and whether it is superseded (see RecordMetadata).
struct HeldRepresentation {
    QString id;
    qint64 bytes = 0;
    std::optional<qint64> changeTag;
    bool deferred = false;
    bool superseded = false;
};

// `before`, the deferred condition and `after`, as one statement.
std::string withDeferredCondition(std::string_view before, std::string_view after)
{
    std::string sql(before);
    sql.append(deferredRepresentation);
    sql.append(after);
    return sql;
}

QList<HeldRepresentation> heldRepresentations(Connection &connection, const QString &item)
{
    static const std::string query = withDeferredCondition(R"(SELECT lower(r."id"), length(r."data"), m."changeTag",
  coalesce()",
                                                           R"(, 0), coalesce(m."superseded", 0)
FROM "main"."itemRepresentations" r
LEFT JOIN "sync_records" m ON m."name" = lower(r."id") || ':itemRepresentations'
WHERE r."itemID" = ?)");
    QList<HeldRepresentation> held;
    for (const Row &row : connection.query(std::string_view(query), item))
        held.append({row.text(0), row.integer(1), row.isNull(2) ? std::nullopt : std::optional(row.integer(2)),
                     row.integer(3) != 0, row.integer(4) != 0});
    return held;
}

std::optional<qint64> byteSizeOf(Connection &connection, const QString &item)
{
    return connection.query(R"(SELECT "byteSize" FROM "main"."clipboardItems" WHERE "id" = ?)", item)
        .first([](const Row &row) { return row.integer(0); });
}

// The representations a kept item goes again with (by stored id), and their
// bytes: those of one version of its content. Its byte size is the sum of
// its representations' (see IncomingRecordWriter). A replacement of its
// content (an edit, or a copy that took it back after a prune) saves the
// item first, then its new representations, then deletes the old ones,
// whose deletions are deferred here until the new content has all come.
// Fetched in part when the item's deletion is seen, it leaves here the old
// content with part of the new, and the server holds neither any more. What
// goes: what it holds but the deferred ones, when that makes up its byte
// size (the new content, all come), or what came with or since the item's
// version (a page cut before the old ones' deletions); otherwise the content
// of the version before (confirmed before the item's version, or deferred),
// when that does (a copy taking the item back brings the same content
// again); that version is superseded: a computer that holds the replacement
// whole and keeps the card too sends it again, and it then takes the place
// of the version before (see dropReplacedContent). Otherwise all it holds.
// Either way the item's byte size and content hash become those of what it
// keeps: a card the same on every computer, shown at once, rather than one
// that waits for content no computer has.
struct ContentVersion {
    QSet<QString> ids;
    qint64 bytes = 0;
    bool superseded = false;
};

ContentVersion contentToKeep(Connection &connection, const QString &item, const std::optional<qint64> &byteSize)
{
    const std::optional<RecordMetadata> metadata =
        SyncMetadata::record(connection, SyncRecord::recordName(item, itemsType));
    // Without a confirmed version of the item, no version before it.
    const qint64 itemTag = metadata && metadata->changeTag ? *metadata->changeTag : 0;
    ContentVersion all, current, since, before;
    const auto add = [](ContentVersion &version, const HeldRepresentation &held) {
        version.ids.insert(held.id);
        version.bytes += held.bytes;
    };
    for (const HeldRepresentation &held : heldRepresentations(connection, item)) {
        add(all, held);
        if (!held.deferred)
            add(current, held);
        if (itemTag == 0)
            continue;
        if (held.deferred || (held.changeTag && *held.changeTag < itemTag))
            add(before, held);
        else
            add(since, held);
    }
    if (!byteSize || all.bytes == *byteSize)
        return all;
    for (const ContentVersion *version : {&current, &since}) {
        if (!version->ids.isEmpty() && version->bytes == *byteSize)
            return *version;
    }
    if (!before.ids.isEmpty() && before.bytes == *byteSize) {
        before.superseded = true;
        return before;
    }
    return all;
}

// Removes the representation whose stored id is `pk`, which is not part of
// its item's content. Its deletion goes when the server has or may have it:
// one confirmed whose deletion has not come (the deleting computer did not
// know it, or its deletion comes later), or one sent again without a reply.
// One whose fetched deletion is deferred goes here only.
void dropRepresentation(Connection &connection, const QString &pk)
{
    const QString name = SyncRecord::recordName(pk, representationsType);
    std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
    if (!metadata)
        return;
    const bool mayBeOnServer = metadata->offered || metadata->changeTag;
    SyncMetadata::dequeue(connection, name);
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", name);
    // What is known of the server's copy stays with a deletion to send; one
    // the server never had keeps no metadata.
    metadata->state = RecordState::deleted;
    metadata->dataDigest.reset();
    metadata->superseded = false;
    if (mayBeOnServer)
        SyncMetadata::storeRecord(connection, *metadata);
    else
        SyncMetadata::forgetRecord(connection, name);
    AppDatabase::forgetRepresentationTypes(connection, metadata->pk);
    connection.execute(R"(DELETE FROM "main"."itemRepresentations" WHERE "id" = ?)", metadata->pk);
    if (mayBeOnServer)
        SyncMetadata::queue(connection, name, PendingChange::Kind::deletion);
}

// Whether the live item of `metadata` holds the content the server last
// confirmed: none of its representations' changes is queued, and a change
// of its own still to go (a rename, a use of the card) left its byte size
// and content hash as they were. Read from the queue, not the item's
// representations (CROSS JOIN keeps the queue the outer loop).
bool contentAsConfirmed(Connection &connection, const RecordMetadata &metadata)
{
    if (connection
            .query(R"(SELECT 1 FROM "sync_pending" p CROSS JOIN "sync_records" m ON m."name" = p."name"
WHERE m."parentPK" = ? AND m."parentType" = 'clipboardItems' LIMIT 1)",
                   metadata.pk)
            .next())
        return false;
    if (!SyncMetadata::pendingChange(connection, metadata.name))
        return true;
    const std::optional<SyncRecord> known = metadata.known();
    const std::optional<LocalRow> row =
        known ? SyncRows::read(connection, *SyncTable::forRecordType(itemsType), metadata.pk, metadata.dataDigest)
              : std::nullopt;
    if (!row)
        return false;
    const QStringList &columns = contentColumns();
    return std::all_of(columns.cbegin(), columns.cend(), [&](const QString &column) {
        const ColumnValue held = row->value(column);
        const auto *local = std::get_if<SyncValue>(&held);
        return known->value(column) == (local ? std::optional(*local) : std::nullopt);
    });
}

// Whether the deferred deletions of the item whose stored id is `item`'s
// representations may belong to a change of it still going, seen at a
// fetch's end. A change of an item of more records than a call holds goes
// in several calls (see the orderings in SyncMetadata.h): its deletion, its
// representations' deletions first and its own last; an edit, the item
// first, then its new representations, then the old ones' deletions. Its
// computer may stop between them for as long as it is away. So when the
// item holds, with them, more records than a call, and its content is as
// the server last confirmed it (no change of it here still to go but a
// rename or a use of the card): they stay, and the card keeps its content
// whole until the item's deletion comes or the rest of its new content
// does. Otherwise what the server holds of it replaced them (a
// representation deleted alone, by another program's write of the history,
// is too).
bool changeMayBeUnderWay(Connection &connection, const QString &item)
{
    const QString itemName = SyncRecord::recordName(item, itemsType);
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, itemName);
    if (!metadata || !metadata->changeTag || !contentAsConfirmed(connection, *metadata))
        return false;
    // Counted from the index: this runs at every fetch's end for as long as
    // the changing computer is away, and reading a long list's content would
    // hold the history's writer that long each time.
    return connection
        .query(R"(SELECT count(*) >= ? FROM "main"."itemRepresentations" WHERE "itemID" = ?)",
               qint64(RecordSender::maximumCallRecords - 1), item)
        .first([](const Row &row) { return row.integer(0) != 0; })
        .value_or(false);
}

} // namespace

IncomingDeletions::ItemFates IncomingDeletions::itemFates(const QList<RecordID> &deletions, bool fromChanges,
                                                          const QMap<QString, QList<Pin>> &fetchedPins)
{
    QMap<QString, ReachedItem> items =
        m_session.write([&](Connection &connection) { return itemsReachedHere(connection, deletions, fetchedPins); });
    // An item kept against a deletion of its own that came in the changes:
    // another deletion of it is of a copy the server held since, made by a
    // computer that knew that copy. Only a pin keeps the item against it.
    for (ReachedItem &item : items)
        item.takenBack = item.takenBack && !(item.deleted && item.deletionFetched);

    // A confirmed entry that the server still has was not deleted with the
    // item: the computer that deleted the item did not know it (it sends the
    // deletion of an item's entries no later than the item's own). An entry
    // keeps its item only while its pinboard is live: not deleted by these
    // deletions, and still on the server when the server had it (one made
    // here and not confirmed yet is live). For a representation whose item's
    // deletion is not among these: whether its item is gone from the server
    // too.
    QStringList asked;
    for (const ReachedItem &item : items) {
        for (const Pin &pin : item.takenBack ? QList<Pin>() : item.pins) {
            if (pin.confirmed)
                asked << pin.entry;
            if (pin.pinboardConfirmed)
                asked << pin.pinboard;
        }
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
    ItemFates fates;
    fates.fromChanges = fromChanges;
    // An item deleted in pages: the representations whose deletions came
    // in earlier ones are deferred here, but the server holds them no more.
    // Their deletions are done once, not sent back when the item goes.
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        if (!item->deleted)
            continue;
        const QStringList deferred = m_session.write([&](Connection &connection) {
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
        if (deferred.isEmpty())
            continue;
        QSet<QString> onServer;
        for (const SyncRecord &child : m_session.storeCall(ExchangeActivity::fetching,
                                                           [&] { return m_session.store().fetchChildren(item->name); }))
            onServer.insert(child.name);
        for (const QString &name : deferred) {
            if (!onServer.contains(name))
                fates.deletedInEarlierPages.insert(name);
        }
    }
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        const bool pinned = std::any_of(item->pins.cbegin(), item->pins.cend(), [&](const Pin &pin) {
            return (!pin.confirmed || live.contains(pin.entry)) && !deletedNames.contains(pin.pinboard)
                   && (!pin.pinboardConfirmed || live.contains(pin.pinboard));
        });
        if (item->takenBack || pinned)
            fates.kept.insert(item.key());
        if (item->deleted) {
            fates.deleted.insert(item.key());
            fates.notOnServer.insert(item.key());
        } else if (item->byRepresentation && !live.contains(item->name)) {
            fates.notOnServer.insert(item.key());
        } else if (item->byRepresentation) {
            // Saves go before deletions in one call: a representation that
            // replaced the deleted one is on the server already.
            const QList<SyncRecord> children = m_session.storeCall(
                ExchangeActivity::fetching, [&] { return m_session.store().fetchChildren(item->name); });
            if (std::any_of(children.cbegin(), children.cend(), [&](const SyncRecord &child) {
                    return child.type == representationsType && !deletedNames.contains(child.name);
                }))
                fates.replaced.insert(item.key());
        }
    }
    return fates;
}

void IncomingDeletions::apply(Connection &connection, const RecordID &deletion, ItemFates &fates)
{
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(deletion.name);
    if (!name)
        return;
    if (keepItem(connection, *name, fates) || keepRepresentation(connection, *name, fates))
        return;
    // Done on the server: nothing of it is sent any more, and, removed here
    // too, it keeps no metadata. A record parked for it as its parent waits
    // on: a computer that had the parent pinned may send it again whole,
    // and otherwise the record's own deletion follows (no child stays live
    // on the server without its parent).
    connection.execute(R"(DELETE FROM "sync_parked" WHERE "name" = ?)", deletion.name);
    const std::optional<RecordMetadata> existing = SyncMetadata::record(connection, deletion.name);
    const QString pk = existing ? existing->pk : name->pk;
    const QString type(name->table->recordType());
    // A pruned list's representations forgotten as their deletions come: it
    // must not be taken for a small item and brought back from the part the
    // server still holds.
    if (existing && existing->state == RecordState::pruned && type == representationsType && existing->parentPK)
        notePrunedInPart(connection, SyncRecord::recordName(*existing->parentPK, itemsType));
    SyncMetadata::forgetRecord(connection, deletion.name);
    // Representations whose deletions came first go with the row, quietly.
    if (type == itemsType) {
        connection.execute(R"(DELETE FROM "sync_pruned_in_part" WHERE "item" = ?)", deletion.name);
        for (const QString &child : fates.deletedInEarlierPages) {
            const std::optional<RecordMetadata> gone = SyncMetadata::record(connection, child);
            if (gone && gone->parentPK == pk && gone->state == RecordState::live)
                SyncMetadata::forgetRecord(connection, child);
        }
    }
    // Children pruned here have no row for the cascade to remove, but the
    // server still has them: they go too.
    QStringList prunedChildren;
    for (const Row &row : connection.query(R"(UPDATE "sync_records" SET "state" = 'deleted'
WHERE "parentPK" = ? AND "parentType" = ? AND "state" = 'pruned' RETURNING "name")",
                                           pk, type))
        prunedChildren << row.text(0);
    for (const QString &child : std::as_const(prunedChildren))
        SyncMetadata::queue(connection, child, PendingChange::Kind::deletion);
    // Forgotten first, the row goes under the layer's tag: the triggers
    // queue only the children still live here. An item's kept types go with
    // it; a representation's item stays, and its types are read from its
    // rows.
    if (type == representationsType)
        AppDatabase::forgetRepresentationTypes(connection, pk);
    connection.execute(
        std::string_view("DELETE FROM \"main\"." + quoted(name->table->recordType()) + " WHERE \"id\" = ?"), pk);
}

bool IncomingDeletions::keepItem(Connection &connection, const SyncRows::RecordName &name, ItemFates &fates)
{
    const QString type(name.table->recordType());
    const std::optional<QString> item = itemReached(connection, name);
    // A representation goes with its item only (see keepRepresentation).
    if (!item || !fates.kept.contains(*item) || (type == representationsType && !fates.notOnServer.contains(*item)))
        return false;
    // The item stays, and goes to the server again whole, as new records,
    // with one version of its content (once for the batch).
    if (!fates.sentAgain.contains(*item)) {
        fates.sentAgain.insert(*item);
        const ContentVersion content = contentToKeep(connection, *item, byteSizeOf(connection, *item));
        // Kept against that deletion as a copy that took it back is (see
        // ExchangeRows::deleteKeptPrunedItem): pruned before it went, it
        // cannot go whole, and the deletion stands with what the server
        // still holds of it.
        const QString itemName = SyncRecord::recordName(*item, itemsType);
        sendAgain(connection, itemName);
        if (std::optional<RecordMetadata> kept = SyncMetadata::record(connection, itemName)) {
            kept->takenBack = true;
            // Against its own deletion come in the changes, that deletion has
            // come; against one a send was answered with, it comes still.
            kept->deletionFetched = fates.fromChanges && fates.deleted.contains(*item);
            SyncMetadata::storeRecord(connection, *kept);
        }
        for (const HeldRepresentation &held : heldRepresentations(connection, *item)) {
            if (content.ids.contains(held.id))
                sendAgain(connection, SyncRecord::recordName(held.id, representationsType),
                          content.superseded ? std::optional(*item) : std::nullopt);
            else
                dropRepresentation(connection, held.id);
        }
        // It goes saying what it keeps, so that it shows elsewhere.
        sayWhatItHolds(connection, *item);
    }
    // A representation dropped from it takes its deletion as any other.
    if (type != representationsType)
        return true;
    const std::optional<RecordMetadata> metadata =
        SyncMetadata::record(connection, SyncRecord::recordName(name.pk, type));
    return metadata && metadata->state == RecordState::live;
}

bool IncomingDeletions::keepRepresentation(Connection &connection, const SyncRows::RecordName &name, ItemFates &fates)
{
    if (name.table->recordType() != representationsType)
        return false;
    const QString representation = SyncRecord::recordName(name.pk, representationsType);
    const std::optional<QString> item = itemReached(connection, name);
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, representation);
    if (!item || fates.deleted.contains(*item) || !metadata || metadata->state != RecordState::live
        || !reachedItem(connection, *item))
        return false;
    // Its item's deletion is still to come: it takes the representation with
    // it, or the item stays whole. Or another representation replaced it on
    // the server: it goes once the new content has all come here (see
    // dropReplacedContent), so that the old version stays whole here
    // meanwhile, and a pin that keeps the item against a later deletion
    // keeps one version whole.
    if (fates.notOnServer.contains(*item) || fates.replaced.contains(*item)) {
        deferDeletion(connection, representation, *item);
        fates.deferred.insert(*item);
        return true;
    }
    qCInfo(lcSync, "Kept the sync record %s: its item stays and holds nothing else on the server.",
           qPrintable(representation));
    sendAgain(connection, representation);
    // Until it has gone, the server's copy of the card lacks it: retention
    // holds the card here until then (pruned meanwhile, the server would
    // keep the card without that content for good, shown nowhere whole).
    SyncMetadata::noteUnfinishedItem(connection, SyncRecord::recordName(*item, itemsType));
    return true;
}

void IncomingDeletions::dropReplacedContent(Connection &connection, const QString &item, bool fetchEnded)
{
    // Only an item noted as holding replaced content: a page of any other
    // item's records, and a fetch that brings nothing, read none of its
    // representations. Noted for as long as it holds some.
    if (!connection.query(R"(SELECT 1 FROM "sync_replaced_content" WHERE "item" = ?)", item).next())
        return;
    const auto noneLeft = [&] {
        connection.execute(R"(DELETE FROM "sync_replaced_content" WHERE "item" = ?)", item);
    };
    const std::optional<qint64> byteSize = byteSizeOf(connection, item);
    if (!byteSize)
        return noneLeft();
    // Only the deferred and superseded ones are read, and the others summed
    // where they are: every page of a long list's own records reaches its
    // item, which would otherwise read all its files again at each page.
    static const std::string givingWayQuery = [] {
        std::string sql = withDeferredCondition(R"(SELECT lower(r."id"), )", R"(
FROM "main"."itemRepresentations" r
JOIN "sync_records" m ON m."name" = lower(r."id") || ':itemRepresentations'
WHERE r."itemID" = ? AND (m."superseded" OR )");
        sql.append(deferredRepresentation);
        sql.push_back(')');
        return sql;
    }();
    QStringList deferred;
    QStringList superseded;
    for (const Row &row : connection.query(std::string_view(givingWayQuery), item))
        (row.integer(1) != 0 ? deferred : superseded) << row.text(0);
    if (deferred.isEmpty() && superseded.isEmpty())
        return noneLeft();
    // The fetch's end drops what is deferred; a superseded version alone
    // gives way only to content a page brings.
    if (fetchEnded && deferred.isEmpty())
        return;
    // A superseded version goes only for a replacement here whole, and its
    // deletion goes too: the server holds it from this computer.
    bool whole = false;
    bool holdsCurrent = false;
    if (!fetchEnded || !superseded.isEmpty()) {
        static const std::string currentQuery = withDeferredCondition(
            R"(SELECT coalesce(sum(length(r."data")), 0), count(*)
FROM "main"."itemRepresentations" r
LEFT JOIN "sync_records" m ON m."name" = lower(r."id") || ':itemRepresentations'
WHERE r."itemID" = ? AND NOT coalesce(m."superseded", 0) AND NOT coalesce()",
            ", 0)");
        for (const Row &row : connection.query(std::string_view(currentQuery), item)) {
            whole = row.integer(0) == *byteSize;
            holdsCurrent = row.integer(1) > 0;
        }
    }
    // Those that may belong to a change of the item still going (its
    // deletion, or an edit) stay with it, noted: the card stays whole until
    // that change has all come (or a pin here keeps it whole), and is not
    // shown with part of its files meanwhile.
    if (fetchEnded && !whole && !deferred.isEmpty() && changeMayBeUnderWay(connection, item))
        return;
    if (whole || fetchEnded) {
        for (const QString &id : std::as_const(deferred))
            dropRepresentation(connection, id);
    }
    if (whole && holdsCurrent) {
        for (const QString &id : std::as_const(superseded))
            dropRepresentation(connection, id);
    }
    if ((deferred.isEmpty() || whole || fetchEnded) && (superseded.isEmpty() || (whole && holdsCurrent)))
        noneLeft();
}

void IncomingDeletions::dropReplacedContentAtFetchEnd(Connection &connection)
{
    QStringList items;
    for (const Row &row : connection.query(R"(SELECT "item" FROM "sync_replaced_content")"))
        items << row.text(0);
    for (const QString &item : std::as_const(items))
        dropReplacedContent(connection, item, true);
}

} // namespace quorin
