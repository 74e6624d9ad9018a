#pragma once

#include "Sync/Stores/RecordStore.h"
#include "Sync/Stores/RecordStoreError.h"

#include <QHash>
#include <QPointer>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace quorin {

class MemoryRecordStore;

// The in-process stand-in for a sync server: one account with one zone and
// its assets, held in memory, with the semantics of the PostgreSQL store.
// Several MemoryRecordStores (one per machine under test) connect to one
// server; it is thread-safe. Records are kept in their encoded form, so every
// record passes through the codec.
//
// Its faults are injected by the tests.
class MemoryRecordServer {
public:
    using Operation = RecordStore::Operation;
    enum class Availability { reachable, unreachable, refusing };

    MemoryRecordServer();
    MemoryRecordServer(const MemoryRecordServer &) = delete;
    MemoryRecordServer &operator=(const MemoryRecordServer &) = delete;

    // Every call (open included) fails as unreachable or refused while set.
    void setAvailability(Availability availability);
    // The next call of `operation`, after `skippedCalls` calls of it that
    // succeed, fails with `error`. With `afterApplying`, that call does its
    // work first and only its reply is lost (a modify that committed).
    void failNextCall(Operation operation, const RecordStoreError &error, int skippedCalls = 0,
                      bool afterApplying = false);
    // The next `count` changes notify no one.
    void dropNotifications(int count);
    // Forgets every injected failure and dropped notification not yet used.
    void clearFaults();
    // The next call of `operation` waits, inside the call, until release()
    // or until its store is cancelled.
    void holdNextCall(Operation operation);
    // Waits until a call is held.
    void waitUntilHeld();
    void release();
    // Writes `record` as another machine would, over whatever the server
    // holds (a tombstone or another version included), with a new tag, or
    // with `tag` (one no record holds, as whoever runs the server may set);
    // every subscriber is notified. Returns the tag.
    ChangeTag changeAsAnotherDevice(const SyncRecord &record, std::optional<ChangeTag> tag = std::nullopt);
    // Removes the zone and its records, as an administrator would.
    void deleteZone();
    // A copy of the zone and the assets, as an administrator's dump of the
    // server's tables.
    struct Backup;
    Backup backUp() const;
    // Puts `backup` back, as a restore of that dump does: the zone keeps
    // its epoch, with the records, tags and last tag of the copy. No one is
    // notified.
    void restore(const Backup &backup);
    // What whoever runs the server can do by hand, each with a new tag where
    // a change is seen, and every subscriber notified:
    // - marks the record deleted and changes nothing else (or puts `proof`
    //   in its tombstone);
    void forgeDeletion(const QString &name, const std::optional<QByteArray> &proof = std::nullopt);
    // - removes the record without a tombstone;
    void eraseRecord(const QString &name);
    // - gives the zone a new epoch and keeps its records.
    void renewZoneEpoch();
    void setAccountID(const QUuid &accountID);

    // What the server holds, for tests.
    QList<SyncRecord> liveRecords() const;
    // The names of the records deleted on the server (its tombstones).
    QStringList deletedRecordNames() const;
    bool holdsAsset(const QByteArray &digest) const;
    qsizetype assetCount() const;
    // How many calls of `operation` the stores made.
    int callCount(Operation operation) const;
    // Removes the asset under `digest`, as whoever runs the server can.
    void eraseAsset(const QByteArray &digest);

private:
    friend class MemoryRecordStore;

    struct Row {
        QString type;
        ChangeTag tag = 0;
        std::optional<QString> parentName;
        QByteArray body;
        QList<QByteArray> digests;
        bool deleted = false;
    };
    struct Zone {
        QUuid epoch;
        ChangeTag lastTag = 0;
        QHash<QString, Row> rows;
        std::map<ChangeTag, QString> namesByTag;
    };

public:
    struct Backup {
    private:
        friend class MemoryRecordServer;
        std::optional<Zone> zone;
        QHash<QByteArray, QByteArray> assets;
    };

private:
    struct Failure {
        Operation operation;
        RecordStoreError error;
        int skippedCalls;
        bool afterApplying;
    };
    struct Subscriber {
        quint64 id;
        const MemoryRecordStore *store;
        QPointer<QObject> context;
        std::function<void()> onChange;
        std::shared_ptr<std::atomic<bool>> active;
    };
    // State of one connected store, guarded by the server's mutex.
    struct Connection {
        bool open = false;
        bool inFlight = false;
        bool cancelled = false;
    };

    // Runs `work` under the server's lock as a call of `operation` through
    // `connection`, with the injected faults.
    void call(Connection &connection, Operation operation, const std::function<void()> &work);
    // The asset under `digest`, its bytes unless over `maximumSize`; called
    // inside a call.
    FetchedAsset asset(const QByteArray &digest, qint64 maximumSize) const;
    void takeHold(std::unique_lock<std::mutex> &lock, Connection &connection, Operation operation);
    std::optional<Failure> takeFailure(Operation operation);
    void cancel(Connection &connection);
    void notifyOthers(const MemoryRecordStore *origin);
    TimerHandle subscribe(const std::shared_ptr<MemoryRecordServer> &self, const MemoryRecordStore &store,
                          std::function<void()> onChange);
    void unsubscribe(quint64 id);
    void unsubscribeAll(const MemoryRecordStore &store);

    Zone &zone();
    SyncRecord decodeRow(const QString &name, const Row &row) const;
    // Writes a new version of `name` and hands out the next tag.
    ChangeTag writeRow(Zone &zone, const QString &name, Row row, QList<QByteArray> &releasedDigests);
    void removeUnreferencedAssets(const QList<QByteArray> &candidates);
    void removeEveryUnreferencedAsset();

    ZoneChanges fetchChanges(const QString &token, int limit);
    QList<ModifyResult> modify(const MemoryRecordStore *origin, const QList<SyncRecord> &saves,
                               const QList<RecordID> &deletions);
    QList<SyncRecord> liveRecordsWhere(const std::function<bool(const QString &, const Row &)> &wanted);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QUuid m_accountID;
    std::optional<Zone> m_zone;
    QHash<QByteArray, QByteArray> m_assets;
    QHash<Operation, int> m_calls;
    Availability m_availability = Availability::reachable;
    QList<Failure> m_failures;
    int m_droppedNotifications = 0;
    std::optional<Operation> m_holdNext;
    bool m_holding = false;
    bool m_released = false;
    QList<Subscriber> m_subscribers;
    quint64 m_nextSubscriberID = 1;
};

} // namespace quorin
