/*
 * Keeps one account's zone, its rows and its assets in memory behind a single mutex, and serves
 * the MemoryRecordStore connections that are its friends. Each store request passes through
 * call(), which counts it, applies the availability, hold and failure faults in that order, and
 * then runs the store's work under the lock. Every write goes through writeRow. It hands out the
 * zone's next tag and keeps namesByTag, a tag-ordered index with one entry per name, in step with
 * rows, so fetchChanges can page by tag. Asset bytes are dropped once no live row lists their
 * digest. Other stores learn of changes through queued calls on each subscriber's context object.
 */
#include "Sync/Stores/MemoryRecordServer.h"

#include "Core/DecodingError.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Stores/ChangeToken.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;

// Bounds waitUntilHeld, so a test whose call never reaches a hold gets control back after a minute
// instead of blocking for ever.
constexpr std::chrono::seconds holdWaitLimit(60);

RecordStoreError zoneNotFound()
{
    return RecordStoreError(Kind::zoneNotFound, QStringLiteral("The sync zone does not exist."));
}

// Tag and digest stay empty by default, as for rejected saves or deletions of names the zone never
// held.
ModifyResult result(const QString &name, ModifyResult::Status status, std::optional<ChangeTag> tag = std::nullopt,
                    QByteArray digest = {})
{
    ModifyResult outcome;
    outcome.name = name;
    outcome.status = status;
    outcome.changeTag = tag;
    outcome.digest = std::move(digest);
    return outcome;
}

} // namespace

// Every server starts with a fresh random account ID, which setAccountID can replace.
MemoryRecordServer::MemoryRecordServer() : m_accountID(QUuid::createUuid())
{}

void MemoryRecordServer::setAvailability(Availability availability)
{
    const std::lock_guard lock(m_mutex);
    m_availability = availability;
}

// Failures queue in the order they are injected, and takeFailure consults only the first one
// queued for each operation.
void MemoryRecordServer::failNextCall(Operation operation, const RecordStoreError &error, int skippedCalls,
                                      bool afterApplying)
{
    const std::lock_guard lock(m_mutex);
    m_failures.append({operation, error, skippedCalls, afterApplying});
}

// Counts add up, and each notifyOthers call uses up one of them, swallowing that whole change for
// every subscriber.
void MemoryRecordServer::dropNotifications(int count)
{
    const std::lock_guard lock(m_mutex);
    m_droppedNotifications += count;
}

void MemoryRecordServer::clearFaults()
{
    const std::lock_guard lock(m_mutex);
    m_failures.clear();
    m_droppedNotifications = 0;
}

// Only one hold can be pending, so a second call replaces the operation. m_released is cleared so
// that a release() meant for an earlier hold does not let this one straight through.
void MemoryRecordServer::holdNextCall(Operation operation)
{
    const std::lock_guard lock(m_mutex);
    m_holdNext = operation;
    m_released = false;
}

void MemoryRecordServer::waitUntilHeld()
{
    std::unique_lock lock(m_mutex);
    // takeHold sets m_holding and notifies while it waits. If nothing is held within
    // holdWaitLimit, this returns anyway.
    m_changed.wait_for(lock, holdWaitLimit, [this] { return m_holding; });
}

void MemoryRecordServer::release()
{
    const std::lock_guard lock(m_mutex);
    m_released = true;
    // Wakes the call waiting in takeHold as well as any waitUntilHeld.
    m_changed.notify_all();
}

// Fails with zoneNotFound when there is no zone. The row is written with the next tag first. A
// free chosenTag then takes that tag's place in namesByTag, while lastTag keeps the written tag,
// so later writes continue from it. A null origin means no subscriber is skipped.
ChangeTag MemoryRecordServer::changeAsAnotherDevice(const SyncRecord &record, std::optional<ChangeTag> chosenTag)
{
    const std::lock_guard lock(m_mutex);
    Zone &target = zone();
    QList<QByteArray> released;
    ChangeTag tag =
        writeRow(target, record.name,
                 Row{record.type, 0, record.parentName, RecordStore::storedBody(record), record.assetDigests(), false},
                 released);
    // A chosenTag that another row already holds is ignored, and the row keeps its fresh tag.
    if (chosenTag && !target.namesByTag.contains(*chosenTag)) {
        target.namesByTag.erase(tag);
        tag = *chosenTag;
        target.rows[record.name].tag = tag;
        target.namesByTag.emplace(tag, record.name);
    }
    // Assets of the overwritten version are removed unless another live row still lists them.
    removeUnreferencedAssets(released);
    notifyOthers(nullptr);
    return tag;
}

// Assets stay until ensureZone creates a new zone and sweeps every unreferenced one.
void MemoryRecordServer::deleteZone()
{
    const std::lock_guard lock(m_mutex);
    m_zone.reset();
}

// The zone and the assets are held by value, so later changes to the server do not reach the
// backup.
MemoryRecordServer::Backup MemoryRecordServer::backUp() const
{
    const std::lock_guard lock(m_mutex);
    Backup backup;
    backup.zone = m_zone;
    backup.assets = m_assets;
    return backup;
}

// Subscribers, injected faults and call counts are left as they are.
void MemoryRecordServer::restore(const Backup &backup)
{
    const std::lock_guard lock(m_mutex);
    m_zone = backup.zone;
    m_assets = backup.assets;
}

// Writes a tombstone even for a name the zone never held, with a fresh tag, so fetchChanges
// reports it as a deletion.
void MemoryRecordServer::forgeDeletion(const QString &name, const std::optional<QByteArray> &proof)
{
    const std::lock_guard lock(m_mutex);
    Zone &target = zone();
    // value() returns a copy of the row, or a default row when the name is absent. The tombstone
    // therefore keeps the old type, parent and body unless proof replaces the body.
    Row row = target.rows.value(name);
    row.deleted = true;
    if (proof)
        row.body = *proof;
    row.digests.clear();
    QList<QByteArray> released;
    writeRow(target, name, std::move(row), released);
    notifyOthers(nullptr);
}

// With no tombstone and no tag left behind, fetchChanges never reports the removal, and no
// subscriber is notified.
void MemoryRecordServer::eraseRecord(const QString &name)
{
    const std::lock_guard lock(m_mutex);
    Zone &target = zone();
    const auto existing = target.rows.constFind(name);
    if (existing == target.rows.cend())
        return;
    // The digests are copied before erase() invalidates the iterator.
    const QList<QByteArray> released = existing->digests;
    target.namesByTag.erase(existing->tag);
    target.rows.erase(existing);
    removeUnreferencedAssets(released);
}

// Rows and tags stay, and only the epoch that fetchChanges puts into its tokens changes.
void MemoryRecordServer::renewZoneEpoch()
{
    const std::lock_guard lock(m_mutex);
    zone().epoch = QUuid::createUuid();
    notifyOthers(nullptr);
}

void MemoryRecordServer::setAccountID(const QUuid &accountID)
{
    const std::lock_guard lock(m_mutex);
    m_accountID = accountID;
}

// A row whose body fails to decode makes this throw DecodingError, whereas liveRecordsWhere skips
// such rows.
QList<SyncRecord> MemoryRecordServer::liveRecords() const
{
    const std::lock_guard lock(m_mutex);
    QList<SyncRecord> records;
    if (m_zone) {
        for (auto row = m_zone->rows.cbegin(); row != m_zone->rows.cend(); ++row) {
            if (!row->deleted)
                records.append(decodeRow(row.key(), *row));
        }
    }
    return records;
}

QStringList MemoryRecordServer::deletedRecordNames() const
{
    const std::lock_guard lock(m_mutex);
    QStringList names;
    if (m_zone) {
        for (auto row = m_zone->rows.cbegin(); row != m_zone->rows.cend(); ++row) {
            if (row->deleted)
                names << row.key();
        }
    }
    return names;
}

bool MemoryRecordServer::holdsAsset(const QByteArray &digest) const
{
    const std::lock_guard lock(m_mutex);
    return m_assets.contains(digest);
}

qsizetype MemoryRecordServer::assetCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_assets.size();
}

int MemoryRecordServer::callCount(Operation operation) const
{
    const std::lock_guard lock(m_mutex);
    return m_calls.value(operation);
}

void MemoryRecordServer::eraseAsset(const QByteArray &digest)
{
    const std::lock_guard lock(m_mutex);
    m_assets.remove(digest);
}

// Takes no lock and relies on call() holding m_mutex. A missing digest gives a default
// FetchedAsset. A 10-byte asset with maximumSize 8 gives tooLarge with size 10 and no bytes. With
// maximumSize 10 it gives found with the bytes.
FetchedAsset MemoryRecordServer::asset(const QByteArray &digest, qint64 maximumSize) const
{
    FetchedAsset fetched;
    const auto found = m_assets.constFind(digest);
    if (found == m_assets.cend())
        return fetched;
    fetched.size = found->size();
    fetched.status = fetched.size > maximumSize ? FetchedAsset::Status::tooLarge : FetchedAsset::Status::found;
    if (fetched.status == FetchedAsset::Status::found)
        fetched.bytes = *found;
    return fetched;
}

// The call is counted before any check, so rejected calls count too. Availability is checked
// before the open check, so open() fails as well while the server is unreachable or refusing. A
// matching hold comes before the failure, so a held call can be cancelled, and its failure is
// taken only after release.
void MemoryRecordServer::call(Connection &connection, Operation operation, const std::function<void()> &work)
{
    std::unique_lock lock(m_mutex);
    ++m_calls[operation];
    connection.inFlight = true;
    connection.cancelled = false;
    // Declared after the lock, so it is destroyed first and inFlight is cleared while the mutex is
    // still held, on return and on every throw.
    const auto done = qScopeGuard([&] { connection.inFlight = false; });
    if (m_availability == Availability::unreachable)
        throw RecordStoreError(Kind::unreachable, QStringLiteral("The sync server cannot be reached."));
    if (m_availability == Availability::refusing)
        throw RecordStoreError(Kind::refused, QStringLiteral("The sync server refused the connection."));
    if (operation != Operation::open && !connection.open)
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync store is not open."));
    takeHold(lock, connection, operation);
    const std::optional<Failure> failure = takeFailure(operation);
    if (failure && !failure->afterApplying)
        throw failure->error;
    // With afterApplying, the work's changes stay in the zone and only the reply is replaced by
    // the error.
    work();
    if (failure)
        throw failure->error;
}

// Only the next matching call is held, because m_holdNext is reset. While it waits, the mutex is
// released, so other stores' calls, release() and cancel() can run.
void MemoryRecordServer::takeHold(std::unique_lock<std::mutex> &lock, Connection &connection, Operation operation)
{
    if (m_holdNext != operation)
        return;
    m_holdNext.reset();
    m_holding = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_released || connection.cancelled; });
    m_holding = false;
    // Cleared again so that the next hold needs its own release().
    m_released = false;
    if (connection.cancelled)
        throw RecordStoreError(Kind::cancelled, QStringLiteral("The sync operation was cancelled."));
}

// With skippedCalls 2, the first two matching calls each decrement it and pass, and the third
// takes the failure out of the list. Later failures for the same operation wait until the first is
// used up.
std::optional<MemoryRecordServer::Failure> MemoryRecordServer::takeFailure(Operation operation)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        Failure &failure = m_failures[i];
        if (failure.operation != operation)
            continue;
        if (failure.skippedCalls > 0) {
            --failure.skippedCalls;
            return std::nullopt;
        }
        return m_failures.takeAt(i);
    }
    return std::nullopt;
}

// Outside a call the request is ignored, and call() resets the flag anyway. Only a call waiting in
// takeHold reads the flag.
void MemoryRecordServer::cancel(Connection &connection)
{
    const std::lock_guard lock(m_mutex);
    if (connection.inFlight) {
        connection.cancelled = true;
        m_changed.notify_all();
    }
}

// Runs with m_mutex held. Callbacks are queued to each subscriber's context and run later on its
// thread, outside the lock. The shared active flag lets unsubscribe stop deliveries that are
// already queued. A null origin skips no one.
void MemoryRecordServer::notifyOthers(const MemoryRecordStore *origin)
{
    if (m_droppedNotifications > 0) {
        --m_droppedNotifications;
        return;
    }
    for (const Subscriber &subscriber : std::as_const(m_subscribers)) {
        if (subscriber.store == origin)
            continue;
        QMetaObject::invokeMethod(
            subscriber.context,
            [active = subscriber.active, onChange = subscriber.onChange] {
                if (*active)
                    onChange();
            },
            Qt::QueuedConnection);
    }
}

// Runs inside call(), which holds the mutex. The returned handle captures self, so the server
// outlives every handle not yet destroyed.
TimerHandle MemoryRecordServer::subscribe(const std::shared_ptr<MemoryRecordServer> &self,
                                          const MemoryRecordStore &store, std::function<void()> onChange)
{
    // Created on the subscribing thread, so that deliveries run there.
    auto *context = new QObject;
    // IDs start at 1 and only grow, so a stale handle never matches a newer subscriber.
    const quint64 id = m_nextSubscriberID++;
    m_subscribers.append({id, &store, context, std::move(onChange), std::make_shared<std::atomic<bool>>(true)});
    return TimerHandle([self, id] { self->unsubscribe(id); });
}

// An unknown id is ignored, so a handle that runs after unsubscribeAll does nothing.
void MemoryRecordServer::unsubscribe(quint64 id)
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [id](const Subscriber &subscriber) { return subscriber.id == id; });
    if (found == m_subscribers.end())
        return;
    *found->active = false;
    // The context is deleted later on its own thread rather than here, under the lock.
    found->context->deleteLater();
    m_subscribers.erase(found);
}

// Same steps as unsubscribe, for every subscription the store made.
void MemoryRecordServer::unsubscribeAll(const MemoryRecordStore &store)
{
    const std::lock_guard lock(m_mutex);
    m_subscribers.removeIf([&store](const Subscriber &subscriber) {
        if (subscriber.store != &store)
            return false;
        *subscriber.active = false;
        subscriber.context->deleteLater();
        return true;
    });
}

// Any operation that needs the zone fails with zoneNotFound when deleteZone has run or ensureZone
// has not.
MemoryRecordServer::Zone &MemoryRecordServer::zone()
{
    if (!m_zone)
        throw zoneNotFound();
    return *m_zone;
}

// Only type, name, parent and tag come from the row. Everything else is decoded from the stored
// body by RecordStore::storedRecord, which may throw DecodingError.
SyncRecord MemoryRecordServer::decodeRow(const QString &name, const Row &row) const
{
    SyncRecord identity;
    identity.type = row.type;
    identity.name = name;
    identity.parentName = row.parentName;
    identity.changeTag = row.tag;
    return RecordStore::storedRecord(std::move(identity), row.body);
}

// With lastTag 7, overwriting "a" held at tag 3 erases index entry 3, gives the row tag 8 and adds
// 8 to "a". The old version's digests go to the caller, which decides whether to remove those
// assets.
ChangeTag MemoryRecordServer::writeRow(Zone &zone, const QString &name, Row row, QList<QByteArray> &releasedDigests)
{
    const auto existing = zone.rows.constFind(name);
    if (existing != zone.rows.cend()) {
        releasedDigests += existing->digests;
        zone.namesByTag.erase(existing->tag);
    }
    row.tag = ++zone.lastTag;
    zone.namesByTag.emplace(row.tag, name);
    zone.rows.insert(name, std::move(row));
    return zone.lastTag;
}

// Scans every row for each candidate, and tombstones do not count as references. With no zone,
// every candidate is removed.
void MemoryRecordServer::removeUnreferencedAssets(const QList<QByteArray> &candidates)
{
    for (const QByteArray &digest : candidates) {
        const bool referenced =
            m_zone && std::any_of(m_zone->rows.cbegin(), m_zone->rows.cend(), [&digest](const Row &row) {
                return !row.deleted && row.digests.contains(digest);
            });
        if (!referenced)
            m_assets.remove(digest);
    }
}

// Called from ensureZone right after it creates an empty zone, so this removes every asset.
void MemoryRecordServer::removeEveryUnreferencedAsset()
{
    removeUnreferencedAssets(m_assets.keys());
}

// Walks namesByTag upward from the first tag after the token's. limit counts rows, and the byte
// budget caps bodies, but the first row is always taken so each page makes progress. With a budget
// B, bodies of B-1 and 2 bytes end the page after the first. Bodies over
// RecordCodec::maximumBodySize count as zero. moreComing is true whenever the walk stopped early,
// by limit or by budget.
ZoneChanges MemoryRecordServer::fetchChanges(const QString &token, int limit)
{
    if (limit < 1)
        throw RecordStoreError(Kind::failed, QStringLiteral("A fetch needs a limit of at least one change."));
    const Zone &current = zone();
    // next carries the zone's current epoch, so the returned token names it.
    ChangeToken next{current.epoch, ChangeToken::startAfter(token, current.epoch)};
    ZoneChanges changes;
    auto entry = current.namesByTag.upper_bound(next.lastTag);
    qsizetype bytes = 0;
    for (int taken = 0; entry != current.namesByTag.cend() && taken < limit; ++entry, ++taken) {
        const QString &name = entry->second;
        const Row &row = current.rows[name];
        // A body over the decoders' limit does not come (see decodeRow).
        const qsizetype size = row.body.size() <= RecordCodec::maximumBodySize ? row.body.size() : 0;
        if (taken > 0 && bytes + size > RecordStore::pageBodyBytes)
            break;
        bytes += size;
        // The token advances only past rows actually delivered, so rows cut off by the budget come
        // in the next page.
        next.lastTag = entry->first;
        // Every delivered tag is listed in seen, tombstones and undecodable rows included.
        changes.seen.append({name, entry->first, RecordStore::bodyDigest(row.body)});
        if (row.deleted) {
            changes.deletions.append({row.type, name, row.body});
            continue;
        }
        // A body that fails to decode is reported in undecodable instead of failing the whole
        // fetch.
        try {
            changes.records.append(decodeRow(name, row));
        } catch (const DecodingError &error) {
            changes.undecodable.append({{row.type, name}, error.description()});
        }
    }
    changes.moreComing = entry != current.namesByTag.cend();
    changes.token = next.text();
    return changes;
}

// Results come in order: saves first, then deletions. A save with a tag but no live row gets
// unknownItem, with the tombstone's body as proof when there is one. A live row with no tag or a
// different tag gives back the server's version. Otherwise, including a save with no tag over an
// absent row or a tombstone, the row is written. Deletions check no tag.
QList<ModifyResult> MemoryRecordServer::modify(const MemoryRecordStore *origin, const QList<SyncRecord> &saves,
                                               const QList<RecordID> &deletions)
{
    using Status = ModifyResult::Status;
    QList<ModifyResult> results;
    // Without a zone, nothing is written and no one is notified. Every item gets zoneNotFound.
    if (!m_zone) {
        for (const SyncRecord &save : saves)
            results.append(result(save.name, Status::zoneNotFound));
        for (const RecordID &deletion : deletions)
            results.append(result(deletion.name, Status::zoneNotFound));
        return results;
    }
    Zone &target = *m_zone;
    QList<Row> encoded;
    // encoded[i] matches saves[i] and is moved into the zone only if that save is written.
    for (const SyncRecord &save : saves)
        encoded.append(Row{save.type, 0, save.parentName, RecordStore::storedBody(save), save.assetDigests(), false});

    // Compared at the end, so subscribers are notified only when at least one row was written.
    const ChangeTag before = target.lastTag;
    QList<QByteArray> released;
    for (qsizetype i = 0; i < saves.size(); ++i) {
        const SyncRecord &save = saves[i];
        const bool assetsPresent = std::all_of(encoded[i].digests.cbegin(), encoded[i].digests.cend(),
                                               [this](const QByteArray &digest) { return m_assets.contains(digest); });
        if (!assetsPresent) {
            results.append(result(save.name, Status::assetMissing));
            continue;
        }
        const auto existing = target.rows.constFind(save.name);
        const bool live = existing != target.rows.cend() && !existing->deleted;
        if (save.changeTag && !live) {
            ModifyResult unknown = result(save.name, Status::unknownItem);
            if (existing != target.rows.cend())
                unknown.tombstoneProof = existing->body;
            results.append(unknown);
        } else if (live && (!save.changeTag || *save.changeTag != existing->tag)) {
            results.append(RecordStore::serverRecordChanged(decodeRow(save.name, *existing)));
        } else {
            const QByteArray digest = RecordStore::bodyDigest(encoded[i].body);
            const ChangeTag tag = writeRow(target, save.name, std::move(encoded[i]), released);
            results.append(result(save.name, Status::saved, tag, digest));
        }
    }
    for (const RecordID &deletion : deletions) {
        const auto existing = target.rows.constFind(deletion.name);
        if (existing == target.rows.cend()) {
            // Deleting an absent name counts as done, with no tag or digest.
            results.append(result(deletion.name, Status::saved));
        } else if (existing->deleted) {
            // Deleting a tombstone again is idempotent: it reports the existing tag and writes
            // nothing.
            results.append(
                result(deletion.name, Status::saved, existing->tag, RecordStore::bodyDigest(existing->body)));
        } else {
            const ChangeTag tag =
                writeRow(target, deletion.name, Row{existing->type, 0, {}, deletion.proof, {}, true}, released);
            results.append(result(deletion.name, Status::saved, tag, RecordStore::bodyDigest(deletion.proof)));
        }
    }
    // Assets are swept only after the whole batch, so an asset that moves from one record to
    // another in the same call survives.
    removeUnreferencedAssets(released);
    if (target.lastTag != before)
        notifyOthers(origin);
    return results;
}

// Tombstones and rows that fail to decode are skipped without a word. The order follows the QHash,
// so it is unspecified.
QList<SyncRecord> MemoryRecordServer::liveRecordsWhere(const std::function<bool(const QString &, const Row &)> &wanted)
{
    QList<SyncRecord> records;
    if (!m_zone)
        return records;
    for (auto row = m_zone->rows.cbegin(); row != m_zone->rows.cend(); ++row) {
        if (row->deleted || !wanted(row.key(), *row))
            continue;
        try {
            records.append(decodeRow(row.key(), *row));
        } catch (const DecodingError &) {}
    }
    return records;
}

} // namespace quorin
