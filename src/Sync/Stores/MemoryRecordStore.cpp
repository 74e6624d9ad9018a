/*
 * Implements RecordStore by running each operation as a closure inside MemoryRecordServer::call.
 * Every request is therefore counted, meets the injected faults and runs under the server's mutex.
 * Closures write their result into a local captured by reference, which is returned once call()
 * comes back; when call() throws, the exception reaches the caller instead. m_connection records
 * whether this store is open and whether a call is in flight, which the open check in call() and
 * cancel() read.
 */
#include "Sync/Stores/MemoryRecordStore.h"

namespace quorin {

using Operation = RecordStore::Operation;

// Several stores share one server, and subscription handles keep it alive as well.
MemoryRecordStore::MemoryRecordStore(std::shared_ptr<MemoryRecordServer> server) : m_server(std::move(server))
{}

MemoryRecordStore::~MemoryRecordStore()
{
    // Unsubscribing here flips the active flags, so callbacks already queued for this store do not
    // run after it is gone.
    close();
}

void MemoryRecordStore::open()
{
    // open is the only operation call() lets through on a closed connection. The store is marked
    // open only when no fault stopped the call.
    m_server->call(m_connection, Operation::open, [this] { m_connection.open = true; });
}

QUuid MemoryRecordStore::accountID()
{
    QUuid accountID;
    m_server->call(m_connection, Operation::accountID, [&] { accountID = m_server->m_accountID; });
    return accountID;
}

QUuid MemoryRecordStore::ensureZone()
{
    QUuid epoch;
    // Creates the zone with a fresh epoch only if there is none, so every store calling it
    // afterwards sees the same epoch.
    m_server->call(m_connection, Operation::ensureZone, [&] {
        MemoryRecordServer &server = *m_server;
        if (!server.m_zone) {
            server.m_zone.emplace();
            server.m_zone->epoch = QUuid::createUuid();
            // Assets left by the zone's earlier life go with it.
            server.removeEveryUnreferencedAsset();
        }
        epoch = server.m_zone->epoch;
    });
    return epoch;
}

ZoneChanges MemoryRecordStore::fetchChanges(const QString &token, int limit)
{
    ZoneChanges changes;
    m_server->call(m_connection, Operation::fetchChanges, [&] { changes = m_server->fetchChanges(token, limit); });
    return changes;
}

QList<ModifyResult> MemoryRecordStore::modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions)
{
    QList<ModifyResult> results;
    m_server->call(m_connection, Operation::modify, [&] { results = m_server->modify(this, saves, deletions); });
    return results;
}

void MemoryRecordStore::putAsset(const QByteArray &digest, const QByteArray &bytes)
{
    // A digest that does not match is rejected before call(), so it is not counted. An existing
    // digest is overwritten.
    checkAssetDigest(digest, bytes);
    m_server->call(m_connection, Operation::putAsset, [&] { m_server->m_assets.insert(digest, bytes); });
}

FetchedAsset MemoryRecordStore::fetchAsset(const QByteArray &digest, qint64 maximumSize)
{
    FetchedAsset fetched;
    m_server->call(m_connection, Operation::fetchAsset, [&] { fetched = m_server->asset(digest, maximumSize); });
    return fetched;
}

// Counts as one fetchAsset call. Each reference's size serves as its maximum, so an asset bigger
// than its recorded size comes back as tooLarge.
QList<FetchedAsset> MemoryRecordStore::fetchAssets(const QList<AssetReference> &assets)
{
    QList<FetchedAsset> fetched(assets.size());
    m_server->call(m_connection, Operation::fetchAsset, [&] {
        for (qsizetype i = 0; i < assets.size(); ++i)
            fetched[i] = m_server->asset(assets[i].digest, assets[i].size);
    });
    return fetched;
}

bool MemoryRecordStore::hasAsset(const QByteArray &digest)
{
    bool held = false;
    m_server->call(m_connection, Operation::hasAsset, [&] { held = m_server->m_assets.contains(digest); });
    return held;
}

// Names that are absent, tombstoned or undecodable are simply missing from the result.
QList<SyncRecord> MemoryRecordStore::fetchRecords(const QStringList &names)
{
    QList<SyncRecord> records;
    m_server->call(m_connection, Operation::fetchRecords, [&] {
        records =
            m_server->liveRecordsWhere([&names](const QString &name, const auto &) { return names.contains(name); });
    });
    return records;
}

QList<SyncRecord> MemoryRecordStore::fetchChildren(const QString &parentName)
{
    QList<SyncRecord> records;
    m_server->call(m_connection, Operation::fetchChildren, [&] {
        records = m_server->liveRecordsWhere(
            [&parentName](const QString &, const auto &row) { return row.parentName == parentName; });
    });
    return records;
}

// Entries follow the order of seen. For each one, now gives the tag and body digest of the name's
// current row, tombstones included, and the name that currently holds the seen tag. Both stay
// empty when nothing matches. Fails with zoneNotFound when there is no zone.
SeenRecords MemoryRecordStore::locate(const QList<SeenRecord> &seen)
{
    SeenRecords located;
    m_server->call(m_connection, Operation::locate, [&] {
        const MemoryRecordServer::Zone &zone = m_server->zone();
        located.epoch = zone.epoch;
        for (const SeenRecord &record : seen) {
            SeenRecords::Now now;
            const auto row = zone.rows.constFind(record.name);
            if (row != zone.rows.cend()) {
                now.tag = row->tag;
                now.digest = RecordStore::bodyDigest(row->body);
            }
            const auto holder = zone.namesByTag.find(record.tag);
            if (holder != zone.namesByTag.cend())
                now.holderOfTag = holder->second;
            located.records.append(now);
        }
    });
    return located;
}

// Passes m_server so the returned handle keeps the server alive.
TimerHandle MemoryRecordStore::subscribe(std::function<void()> onChange)
{
    TimerHandle subscription;
    m_server->call(m_connection, Operation::subscribe,
                   [&] { subscription = m_server->subscribe(m_server, *this, std::move(onChange)); });
    return subscription;
}

void MemoryRecordStore::cancel()
{
    // Bypasses call(), so it is neither counted nor faulted. It can run while another thread's
    // call is held, because takeHold waits with the mutex released.
    m_server->cancel(m_connection);
}

void MemoryRecordStore::close()
{
    // unsubscribeAll takes the mutex itself, and std::mutex is not recursive, so the lock for
    // m_connection is taken only afterwards.
    m_server->unsubscribeAll(*this);
    const std::lock_guard lock(m_server->m_mutex);
    m_connection.open = false;
}

} // namespace quorin
