#include "Sync/Exchange/RecordReceiver.h"

#include "Core/Logging.h"
#include "Sync/Exchange/ExchangeRows.h"
#include "Sync/Exchange/ExchangeSession.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Records/RecordCodec.h"

#include <algorithm>
#include <map>

namespace quorin {

using namespace ExchangeRows;

namespace {

// Whether `record` holds the values and parent known here for its server
// copy, whatever its tag: a key change gives every copy a new tag alone, and
// a zone made anew holds the copies that fill it under tags of its own, while
// this computer knows none of them (a pruned row keeps the copy it knew).
bool sameVersion(const RecordMetadata &metadata, const SyncRecord &record)
{
    if (!metadata.knownBody || metadata.knownParent != record.parentName)
        return false;
    SyncRecord identity;
    identity.type = metadata.type;
    identity.name = metadata.name;
    identity.parentName = metadata.knownParent;
    try {
        return RecordCodec::decodeKept(std::move(identity), *metadata.knownBody).values == record.values;
    } catch (const std::exception &) {
        return false; // a copy this version cannot read
    }
}

// False, with the reason logged, for a record that does not pass the
// incoming checks.
bool passesChecks(const SyncRecord &record)
{
    const std::optional<QString> fault = incomingRecordFault(record);
    if (fault)
        qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(record.name), qPrintable(*fault));
    return !fault;
}

// The record name of the item that `record` is or belongs to.
std::optional<QString> itemOf(const SyncRecord &record)
{
    if (record.type == itemsType)
        return record.name;
    if (record.type != representationsType)
        return std::nullopt;
    const std::optional<QString> item = keyValue(record, QLatin1StringView("itemID"));
    return item ? std::optional(SyncRecord::recordName(*item, itemsType)) : std::nullopt;
}

// Whether the item named `item`, whose record comes and which is gone from
// here with no change of its own to go, had content whose deletions are
// still to go from here (deleted here with it, or left by a deletion
// fetched before them). The server holds that content again for the item,
// which another computer kept and sent again: those deletions are given up,
// so that nothing of the card goes from the server, and the item comes back
// whole from there.
bool keepsContentDeletedHere(Connection &connection, const QString &item)
{
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, item);
    if ((metadata && metadata->state != RecordState::deleted) || SyncMetadata::pendingChange(connection, item))
        return false;
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(item);
    if (!name)
        return false;
    bool kept = false;
    for (const RecordMetadata &child : SyncMetadata::children(connection, metadata ? metadata->pk : name->pk)) {
        if (child.type != representationsType || child.state != RecordState::deleted)
            continue;
        const std::optional<PendingChange> pending = SyncMetadata::pendingChange(connection, child.name);
        if (!pending || pending->kind != PendingChange::Kind::deletion)
            continue;
        SyncMetadata::forgetRecord(connection, child.name);
        kept = true;
    }
    return kept;
}

// An asset to stage: one no row here holds already.
struct NeededAsset {
    AssetReference asset;
    std::optional<QString> localCopy; // the pk of a row that holds the bytes
};

QList<NeededAsset> neededAssets(Connection &connection, const QList<IncomingRecord> &incoming)
{
    QList<NeededAsset> needed;
    QSet<QByteArray> seen;
    for (const IncomingRecord &in : incoming) {
        for (auto asset = in.record.assets.cbegin(); asset != in.record.assets.cend(); ++asset) {
            if (seen.contains(asset->digest))
                continue;
            if (connection.query(R"(SELECT 1 FROM "sync_assets" WHERE "digest" = ?)", asset->digest).next()) {
                seen.insert(asset->digest);
                continue;
            }
            // The record's own row may hold it already: nothing to write for
            // this record, though another with the same bytes may need them.
            const std::optional<RecordMetadata> own = SyncMetadata::record(connection, in.record.name);
            if (own && own->state == RecordState::live && own->dataDigest == asset->digest)
                continue;
            seen.insert(asset->digest);
            const std::optional<QString> holder = connection
                                                      .query(R"(SELECT "pk" FROM "sync_records"
WHERE "dataDigest" = ? AND "state" = 'live' AND "type" = 'itemRepresentations' LIMIT 1)",
                                                             asset->digest)
                                                      .first([](const Row &row) { return row.text(0); });
            needed.append({*asset, holder});
        }
    }
    return needed;
}

// At most how many assets one call fetches.
constexpr qsizetype assetsPerFetch = 1000;

// A parked item, as parkedRecord reads it.
constexpr char parkedItem[] = R"(SELECT p."name", p."type", p."changeTag", p."parentName", p."body", p.rowid
FROM "sync_parked" p WHERE p."name" = ? AND p."type" = 'clipboardItems')";

// A parked record decoded again; none when its body no longer decodes.
std::optional<SyncRecord> parkedRecord(const Row &row)
{
    SyncRecord identity;
    identity.name = row.text(0);
    identity.type = row.text(1);
    identity.changeTag = row.integer(2);
    if (!row.isNull(3))
        identity.parentName = row.text(3);
    try {
        return RecordCodec::decode(std::move(identity), row.bytes(4));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// How many parked records are decoded at a time when an item takes those
// waiting for it, so memory stays bounded for a list of any length.
constexpr qint64 parkedChunk = 500;

// Applies, inside the write that applied the item named `item`, the records
// parked waiting for it (its representations), in the order they were
// parked in and a chunk at a time: the item and the content that waited for
// it become visible in one commit. One that parks again (its bytes are not
// staged) is left for the retry. True when any was applied.
bool applyParkedChildren(Connection &connection, const QString &item,
                         const IncomingRecordWriter::ContentInBatch &content)
{
    // What parks again takes a rowid past the last: it is not read again.
    const qint64 last = connection.query(R"(SELECT max(rowid) FROM "sync_parked" WHERE "itemRef" = ?)", item)
                            .first([](const Row &row) { return row.isNull(0) ? qint64(-1) : row.integer(0); })
                            .value_or(-1);
    bool applied = false;
    for (qint64 after = -1; after < last;) {
        QList<SyncRecord> chunk;
        const qint64 before = after;
        for (const Row &row : connection.query(R"(SELECT p."name", p."type", p."changeTag", p."parentName", p."body",
  p.rowid FROM "sync_parked" p WHERE p."itemRef" = ? AND p.rowid > ? AND p.rowid <= ? ORDER BY p.rowid LIMIT ?)",
                                               item, after, last, parkedChunk)) {
            after = row.integer(5);
            if (std::optional<SyncRecord> record = parkedRecord(row))
                chunk.append(std::move(*record));
        }
        if (after == before)
            break; // none left up to the last
        sortByRank(chunk, [](const SyncRecord &record) { return parkedRank(record.type); });
        for (const SyncRecord &record : std::as_const(chunk))
            applied |= IncomingRecordWriter::apply(connection, {record, false}, content) ==
                       IncomingRecordWriter::Applied::applied;
    }
    return applied;
}

// The parked records that what `brought` holds may free, in the order they
// were parked in (`withUnstagedBytes`: and those parked for bytes not staged).
QList<SyncRecord> parkedAwaiting(Connection &connection, const RecordReceiver::BroughtByBatch &brought,
                                 bool withUnstagedBytes)
{
    const auto select = [](const char *where) {
        return std::string(R"(SELECT p."name", p."type", p."changeTag", p."parentName", p."body", p.rowid
FROM "sync_parked" p WHERE )")
               + where;
    };
    static const std::string byItem = select(R"(p."itemRef" = ?)");
    static const std::string byPinboard = select(R"(p."pinboardRef" = ?)");
    static const std::string itemByName = std::string(parkedItem);
    static const std::string unstagedBytes = select(R"(p."waitsForBytes"
  AND NOT EXISTS (SELECT 1 FROM "sync_assets" a WHERE a."digest" = p."digest"))");
    std::map<qint64, SyncRecord> found; // by rowid: the order they were parked in
    const auto take = [&](Cursor &&rows) {
        for (const Row &row : rows) {
            if (std::optional<SyncRecord> record = parkedRecord(row))
                found.emplace(row.integer(5), std::move(*record));
        }
    };
    for (const QString &item : brought.itemsApplied)
        take(connection.query(std::string_view(byItem), item));
    for (const QString &pinboard : brought.pinboardsApplied)
        take(connection.query(std::string_view(byPinboard), pinboard));
    for (const QString &item : brought.itemsWithContent)
        take(connection.query(std::string_view(itemByName), item));
    if (withUnstagedBytes)
        take(connection.query(std::string_view(unstagedBytes)));
    QList<SyncRecord> records;
    records.reserve(qsizetype(found.size()));
    for (auto &[rowid, record] : found)
        records.append(std::move(record));
    return records;
}

// The item the parked record `name` waits for, if it is parked.
std::optional<QString> itemParkedFor(Connection &connection, const QString &name)
{
    return connection.query(R"(SELECT "itemRef" FROM "sync_parked" WHERE "name" = ? AND "itemRef" IS NOT NULL)", name)
        .first([](const Row &row) { return row.text(0); });
}

// The stored id of the record `name` when it is live here.
std::optional<QString> livePK(Connection &connection, const QString &name)
{
    const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
    return metadata && metadata->state == RecordState::live ? std::optional(metadata->pk) : std::nullopt;
}

} // namespace

void RecordReceiver::apply(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry)
{
    const BroughtByBatch brought = applyBatch(records, deletions, parkedRetry);
    if (!parkedRetry)
        retryParked(brought);
}

RecordReceiver::BroughtByBatch RecordReceiver::applyBatch(const QList<SyncRecord> &records,
                                                          const QList<RecordID> &deletions, bool parkedRetry)
{
    QList<IncomingRecord> incoming = plan(records);
    stageAssets(incoming);

    QList<RecordID> sortedDeletions = deletions;
    sortByRank(sortedDeletions, [](const RecordID &id) { return deletionRank(id.type); });
    if (parkedRetry)
        sortByRank(incoming, [](const IncomingRecord &in) { return parkedRank(in.record.type); });
    else
        sortByRank(incoming, [](const IncomingRecord &in) { return sendRank(in.record.type); });

    // A pin fetched with its item's deletion, in either order within the
    // page, keeps the item as one fetched in an earlier page does: it is
    // applied after the deletions, which must see it.
    QMap<QString, QList<IncomingDeletions::Pin>> fetchedPins;
    if (!sortedDeletions.isEmpty()) {
        for (const IncomingRecord &in : std::as_const(incoming)) {
            if (in.record.type != pinboardEntriesType)
                continue;
            const std::optional<QString> item = keyValue(in.record, QLatin1StringView("itemID"));
            const std::optional<QString> pinboard = keyValue(in.record, QLatin1StringView("pinboardID"));
            if (item && pinboard)
                fetchedPins[SyncRecord::recordName(*item, itemsType)].append(
                    {in.record.name, SyncRecord::recordName(*pinboard, pinboardsType)});
        }
    }
    // Deletions come without the changes only as a send's answer.
    IncomingDeletions::ItemFates fates = sortedDeletions.isEmpty()
                                             ? IncomingDeletions::ItemFates{}
                                             : m_deletions.itemFates(sortedDeletions, !parkedRetry, fetchedPins);
    IncomingRecordWriter::ContentInBatch content;
    BroughtByBatch brought;
    for (const IncomingRecord &in : std::as_const(incoming)) {
        if (in.record.type != representationsType)
            continue;
        if (const std::optional<QString> item = keyValue(in.record, QLatin1StringView("itemID"))) {
            qint64 size = 0;
            for (const AssetReference &asset : in.record.assets)
                size += asset.size;
            const QString itemName = SyncRecord::recordName(*item, itemsType);
            content[itemName].insert(in.record.name, size);
            // What a bring-back fetched comes with its item.
            if (!in.broughtBack)
                brought.itemsWithContent.insert(itemName);
        }
    }
    if (!incoming.isEmpty() || !sortedDeletions.isEmpty()) {
        // Writes the batch: its deletions, its records, the content parked for
        // the items it applies and what that settles. Returns the items it
        // showed new here.
        const auto writeBatch = [&](Connection &connection) {
            for (const RecordID &deletion : std::as_const(sortedDeletions)) {
                // A representation that waited may have held its item back
                // with bytes of a content the item no longer has.
                if (deletion.type == representationsType) {
                    if (const std::optional<QString> item = itemParkedFor(connection, deletion.name))
                        brought.itemsWithContent.insert(*item);
                }
                IncomingDeletions::apply(connection, deletion, fates);
            }
            QSet<QString> shown;
            for (const IncomingRecord &record : std::as_const(incoming)) {
                const QString &name = record.record.name;
                const bool newItem =
                    record.record.type == itemsType && !record.broughtBack && !livePK(connection, name).has_value();
                const IncomingRecordWriter::Applied applied = IncomingRecordWriter::apply(connection, record, content);
                if (applied == IncomingRecordWriter::Applied::applied && record.record.type == itemsType) {
                    brought.itemsApplied.insert(name);
                    m_itemsApplied.insert(name);
                    if (newItem)
                        shown.insert(name);
                }
                else if (applied == IncomingRecordWriter::Applied::applied && record.record.type == pinboardsType)
                    brought.pinboardsApplied.insert(name);
            }
            // Each item applied takes the content that waited for it here,
            // so neither shows without the other.
            QSet<QString> tookParked;
            for (const QString &item : std::as_const(brought.itemsApplied)) {
                if (applyParkedChildren(connection, item, content))
                    tookParked.insert(item);
            }
            // A replacement whose content has all come takes the old one.
            QSet<QString> replacing = fates.deferred;
            for (const QString &item : std::as_const(tookParked))
                replacing.insert(SyncMetadata::record(connection, item)->pk);
            for (auto item = content.cbegin(); item != content.cend(); ++item) {
                if (const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, item.key());
                    metadata && metadata->state == RecordState::live)
                    replacing.insert(metadata->pk);
            }
            for (const QString &item : std::as_const(replacing))
                IncomingDeletions::dropReplacedContent(connection, item);
            // The staged bytes no parked record needs go: of those staged
            // or left by a parked record since the last batch, not of every
            // one staged, so the batch costs what it brought.
            connection.execute(R"(DELETE FROM "sync_assets"
WHERE "digest" IN (SELECT "digest" FROM "sync_assets_released")
  AND NOT EXISTS (SELECT 1 FROM "sync_parked" p WHERE p."digest" = "sync_assets"."digest"))");
            connection.execute(R"(DELETE FROM "sync_assets_released")");
            return shown;
        };
        // Under a savepoint: an item new here whose representations, once
        // written, do not hash to its content hash (one of another version of
        // its content came in the place of one of its own, of the same size)
        // is written again parked, with the rest of the batch.
        const IncomingDeletions::ItemFates fatesBefore = fates;
        const BroughtByBatch broughtBefore = brought;
        const QSet<QString> appliedBefore = m_itemsApplied;
        m_session.write([&](Connection &connection) {
            for (;;) {
                connection.execute(R"(SAVEPOINT "quorin_sync_batch")");
                fates = fatesBefore;
                brought = broughtBefore;
                m_itemsApplied = appliedBefore;
                const QSet<QString> shown = writeBatch(connection);
                bool held = false;
                for (IncomingRecord &in : incoming) {
                    if (!shown.contains(in.record.name) || holdsWhatItSays(connection, *livePK(connection, in.record.name)))
                        continue;
                    qCInfo(lcSync, "The sync record %s waits: what came for it is of another version of its content.",
                           qPrintable(in.record.name));
                    in.held = true;
                    held = true;
                }
                if (!held) {
                    connection.execute(R"(RELEASE "quorin_sync_batch")");
                    return;
                }
                connection.execute(R"(ROLLBACK TO "quorin_sync_batch")");
                connection.execute(R"(RELEASE "quorin_sync_batch")");
            }
        });
    }
    return brought;
}

QList<IncomingRecord> RecordReceiver::plan(const QList<SyncRecord> &records)
{
    QList<IncomingRecord> incoming;
    for (const SyncRecord &record : records) {
        if (passesChecks(record))
            incoming.append({record, false});
    }
    if (incoming.isEmpty())
        return incoming;
    const QSet<QString> items = prunedItemsToBringBack(incoming);
    if (!items.isEmpty())
        resurrect(incoming, items);
    return incoming;
}

QSet<QString> RecordReceiver::prunedItemsToBringBack(const QList<IncomingRecord> &incoming)
{
    return m_session.write([&](Connection &connection) {
        QSet<QString> items;
        QSet<QString> comingBack;
        const auto prunedItem = [&](const QString &name) {
            const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
            return metadata && metadata->state == RecordState::pruned;
        };
        const auto waitedFor = [&](const QString &item) {
            return connection.query(R"(SELECT 1 FROM "sync_parked" WHERE "itemRef" = ? LIMIT 1)", item).next();
        };
        for (const IncomingRecord &in : incoming) {
            const SyncRecord &record = in.record;
            std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, record.name);
            if (metadata && metadata->changeTag == record.changeTag)
                continue; // a version known here already
            // The item it is or belongs to: a record of an item live here
            // is applied as it comes, and brings back nothing.
            std::optional<QString> item =
                record.type == itemsType ? std::optional(record.name) : keyValue(record, QLatin1StringView("itemID"));
            if (item && record.type != itemsType)
                item = SyncRecord::recordName(*item, itemsType);
            if (!item)
                continue;
            if (record.type == itemsType && keepsContentDeletedHere(connection, *item)) {
                qCInfo(lcSync, "The sync record %s comes back whole: content of it deleted here stays.",
                       qPrintable(*item));
                comingBack.insert(*item);
                continue;
            }
            if (!prunedItem(*item))
                continue;
            if (metadata && metadata->state == RecordState::pruned && sameVersion(*metadata, record)
                && !waitedFor(*item)) {
                // Sealed anew under another key, or sent to a zone made
                // anew, not changed: it stays pruned with its item, known
                // under its new tag. Not so when a record parked here waits
                // for the item (a pin fetched while it was deleted, which
                // another computer then kept and sent again as it was): it
                // comes back for it.
                metadata->changeTag = record.changeTag;
                SyncMetadata::storeRecord(connection, *metadata);
                continue;
            }
            items.insert(*item);
        }
        // What comes back is the server's item whole: a change of it that
        // can no longer go whole does not stand in its way.
        for (auto item = items.begin(); item != items.end();) {
            const QString pk = SyncMetadata::record(connection, *item)->pk;
            // Kept against a deletion and pruned before it went again: the
            // deletion stands, and nothing of it comes back.
            if (deleteKeptPrunedItem(connection, pk)) {
                item = items.erase(item);
                continue;
            }
            leaveIncompletePrunedItem(connection, pk);
            ++item;
        }
        return items | comingBack;
    });
}

// Whether the item named `item`, pruned here, stays so for now: `copy`
// (the server's records of it and its children) does not hold the content
// it says, and it has more representations than a call holds, by what the
// server and this computer know of it, or it stayed pruned so before (this
// computer may have forgotten its representations since, their deletions
// come). Noted until it comes back whole.
bool RecordReceiver::waitsToComeBackWhole(const QString &item, const QList<SyncRecord> &copy) const
{
    const bool whole = wholeOnServer(item, copy);
    const qint64 onServer = std::count_if(copy.cbegin(), copy.cend(),
                                          [](const SyncRecord &record) { return record.type == representationsType; });
    return m_session.write([&](Connection &connection) {
        if (whole) {
            connection.execute(R"(DELETE FROM "sync_pruned_in_part" WHERE "item" = ?)", item);
            return false;
        }
        return notePrunedInPart(connection, item, onServer);
    });
}

void RecordReceiver::resurrect(QList<IncomingRecord> &incoming, const QSet<QString> &items)
{
    QStringList names(items.cbegin(), items.cend());
    names.sort();
    QHash<QString, QList<SyncRecord>> copies;
    for (SyncRecord &record :
         m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().fetchRecords(names); }))
        copies[record.name].append(std::move(record));
    for (const QString &name : std::as_const(names))
        copies[name] +=
            m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().fetchChildren(name); });
    for (const QString &name : std::as_const(names)) {
        const QList<SyncRecord> &copy = copies.value(name);
        if (waitsToComeBackWhole(name, copy)) {
            // The server's copy of an item that goes across calls is not
            // whole: its deletion is going in several calls, or its content
            // is still coming, and its sender may have stopped between them.
            // It stays pruned, and the page's records of it wait for what
            // comes next (its deletion, or the rest of its content, which
            // brings it back whole). A smaller item goes in one call: a copy
            // of it that is not whole stays so, and comes back as it is.
            qCInfo(lcSync, "The sync record %s stays pruned: the server holds it in part.", qPrintable(name));
            incoming.removeIf([&](const IncomingRecord &in) { return itemOf(in.record) == name; });
            continue;
        }
        for (const SyncRecord &record : copy) {
            if (!passesChecks(record))
                continue;
            // The store's copy is at least as new as the page's.
            incoming.removeIf([&](const IncomingRecord &in) { return in.record.name == record.name; });
            incoming.append({record, true});
        }
    }
}

void RecordReceiver::stageAssets(QList<IncomingRecord> &incoming)
{
    const QList<NeededAsset> needed =
        m_session.write([&](Connection &connection) { return neededAssets(connection, incoming); });
    const SyncTable *representations = SyncTable::forRecordType(representationsType);
    QSet<QByteArray> rejected;
    const auto reject = [&](const QByteArray &digest, const QString &fault) {
        rejected.insert(digest);
        for (const IncomingRecord &in : std::as_const(incoming)) {
            if (in.record.assetDigests().contains(digest))
                qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(in.record.name), qPrintable(fault));
        }
    };
    // The bytes to stage, written a bounded amount at a time.
    QList<std::pair<QByteArray, QByteArray>> staged;
    qint64 stagedSize = 0;
    const auto writeStaged = [&] {
        if (staged.isEmpty())
            return;
        m_session.write([&](Connection &connection) {
            for (const auto &[digest, bytes] : std::as_const(staged))
                connection.execute(R"(INSERT OR IGNORE INTO "sync_assets" ("digest", "data") VALUES (?, ?))", digest,
                                   bytes);
        });
        staged.clear();
        stagedSize = 0;
    };
    const auto keep = [&](const QByteArray &digest, QByteArray bytes) {
        stagedSize += bytes.size();
        staged.append({digest, std::move(bytes)});
        if (stagedSize >= RecordStore::pageBodyBytes)
            writeStaged();
    };
    // The one fetch of an asset whose bytes were more than its record said:
    // bounded as any asset is.
    const auto fetchAlone = [&](const AssetReference &asset) {
        // Bytes over the limit never come: the store refuses them from
        // their size.
        FetchedAsset fetched = m_session.storeCall(ExchangeActivity::fetching, [&] {
            return m_session.store().fetchAsset(asset.digest, maximumAssetSize);
        });
        if (fetched.status == FetchedAsset::Status::tooLarge)
            return reject(asset.digest, QStringLiteral("its asset of %1 bytes is larger than %2 bytes")
                                            .arg(fetched.size)
                                            .arg(maximumAssetSize));
        if (fetched.status != FetchedAsset::Status::found)
            return reject(asset.digest, QStringLiteral("its asset is missing"));
        if (const std::optional<QString> fault = incomingAssetFault(asset, fetched.bytes))
            return reject(asset.digest, *fault);
        keep(asset.digest, std::move(fetched.bytes));
    };

    QList<AssetReference> toFetch;
    for (const NeededAsset &need : needed) {
        if (need.localCopy) {
            std::optional<QByteArray> bytes = m_session.database().read(
                [&](Connection &connection) { return SyncRows::blob(connection, *representations, *need.localCopy); });
            if (bytes && SyncRows::digest(*bytes) == need.asset.digest) {
                keep(need.asset.digest, std::move(*bytes));
                continue;
            }
        }
        toFetch.append(need.asset);
    }
    // The others in batches of at most assetsPerFetch, whose sizes come to
    // at most a page of bodies (one larger alone): one call each, each asset
    // bounded by the size its record gives.
    for (qsizetype first = 0; first < toFetch.size();) {
        QList<AssetReference> batch;
        qint64 batchSize = 0;
        for (; first < toFetch.size() && batch.size() < assetsPerFetch; ++first) {
            const qint64 size = std::clamp<qint64>(toFetch[first].size, 0, maximumAssetSize);
            if (!batch.isEmpty() && batchSize + size > RecordStore::pageBodyBytes)
                break;
            batch.append({toFetch[first].digest, size});
            batchSize += size;
        }
        QList<FetchedAsset> fetched = m_session.storeCall(ExchangeActivity::fetching,
                                                          [&] { return m_session.store().fetchAssets(batch); });
        for (qsizetype i = 0; i < batch.size(); ++i) {
            FetchedAsset asset = i < fetched.size() ? std::move(fetched[i]) : FetchedAsset{};
            if (asset.status == FetchedAsset::Status::tooLarge) {
                fetchAlone(batch[i]);
                continue;
            }
            if (asset.status != FetchedAsset::Status::found) {
                reject(batch[i].digest, QStringLiteral("its asset is missing"));
                continue;
            }
            if (const std::optional<QString> fault = incomingAssetFault(batch[i], asset.bytes)) {
                reject(batch[i].digest, *fault);
                continue;
            }
            keep(batch[i].digest, std::move(asset.bytes));
        }
        fetched.clear();
        writeStaged();
    }
    writeStaged();
    if (!rejected.isEmpty()) {
        incoming.removeIf([&](const IncomingRecord &in) {
            const QList<QByteArray> digests = in.record.assetDigests();
            return std::any_of(digests.cbegin(), digests.cend(),
                               [&](const QByteArray &digest) { return rejected.contains(digest); });
        });
    }
}

void RecordReceiver::finishFetch()
{
    // All that will come has come: what still waits for a replacement's
    // content goes.
    m_session.write([](Connection &connection) { IncomingDeletions::dropReplacedContentAtFetchEnd(connection); });
    const QSet<QString> applied = std::exchange(m_itemsApplied, {});
    const QSet<QString> merged = m_session.write([](Connection &connection) {
        QSet<QString> items;
        for (const Row &row : connection.query(R"(SELECT "item" FROM "sync_content_merged")"))
            items.insert(row.text(0));
        return items;
    });
    for (const QString &name : merged | applied) {
        m_session.writeAsAnEdit([&](Connection &connection) {
            const std::optional<RecordMetadata> metadata = SyncMetadata::record(connection, name);
            if (!metadata || metadata->state != RecordState::live) {
                connection.execute(R"(DELETE FROM "sync_content_merged" WHERE "item" = ?)", name);
                return;
            }
            // Not before what waits for it here has come or gone (a change of
            // it still going across calls keeps the content it replaces).
            if (connection.query(R"(SELECT 1 FROM "sync_parked" WHERE "itemRef" = ? LIMIT 1)", name).next()
                || connection.query(R"(SELECT 1 FROM "sync_replaced_content" WHERE "item" = ?)", metadata->pk).next()
                || connection
                       .query(R"(SELECT 1 FROM "sync_records"
WHERE "parentPK" = ? AND "parentType" = 'clipboardItems' AND "superseded" LIMIT 1)",
                              metadata->pk)
                       .next())
                return;
            if (merged.contains(name)) {
                if (sayWhatItHolds(connection, metadata->pk))
                    qCInfo(lcSync,
                           "The sync record %s holds the content of two changes made at once: its byte size and "
                           "content hash now say so.",
                           qPrintable(name));
                connection.execute(R"(DELETE FROM "sync_content_merged" WHERE "item" = ?)", name);
                return;
            }
            // One that came as the server holds it, with nothing of its
            // content to go from here, whose byte size is not what it holds:
            // the server's copy is so too, and no computer that gets it new
            // would ever show it (one bound by its sizes, read cheaply). A
            // change of the item's own still to go (a rename, a save the
            // server refused) goes saying what it holds.
            const QList<PendingChange> pending = pendingOfItem(connection, metadata->pk);
            if (std::any_of(pending.cbegin(), pending.cend(),
                            [&](const PendingChange &change) { return change.name != name; }))
                return;
            const bool sizeAgrees =
                connection
                    .query(R"(SELECT 1 FROM "main"."clipboardItems" i WHERE i."id" = ? AND i."byteSize" =
  (SELECT coalesce(sum(length(r."data")), 0) FROM "main"."itemRepresentations" r WHERE r."itemID" = i."id"))",
                           metadata->pk)
                    .next();
            if (!sizeAgrees && sayWhatItHolds(connection, metadata->pk))
                qCInfo(lcSync, "The sync record %s said other content than it holds: its byte size and content hash "
                               "now say what it holds.",
                       qPrintable(name));
        });
    }
}

void RecordReceiver::retryParked(BroughtByBatch brought)
{
    // Each round tries again what the round before may have freed: the
    // children of the records it applied, and the items it brought
    // representations to. The first also tries the records parked for
    // bytes that were not staged, which each attempt fetches again.
    for (bool first = true;; first = false) {
        const QList<SyncRecord> parked =
            m_session.write([&](Connection &connection) { return parkedAwaiting(connection, brought, first); });
        if (parked.isEmpty())
            return;
        brought = applyBatch(parked, {}, true);
    }
}

} // namespace quorin
