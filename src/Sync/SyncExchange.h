#pragma once

#include "Sync/RecordStore.h"
#include "Sync/SyncMetadata.h"
#include "Sync/SyncRows.h"

#include <QSet>

#include <functional>
#include <memory>

namespace quorin {

class Connection;
class DatabaseWriter;

// One exchange of records between the history and a record store: the
// outgoing builder, the merge, parking and deletions, and the account and
// zone events. Every call is blocking and runs on the thread that uses the
// store; every write goes through the history's writer under the "sync" tag,
// and no write is held open across a call to the store.
//
// Store failures pass through as RecordStoreError; a stop (stopRequested)
// ends the call with a `cancelled` RecordStoreError before its next write.
class SyncExchange {
public:
    // Records per modify call, and changes per fetch.
    static constexpr int batchSize = 100;
    static constexpr int pageSize = 200;

    enum class Activity { sending, fetching };

    SyncExchange(std::shared_ptr<DatabaseWriter> database, RecordStore &store);

    // Called with true before and false after every store call of a kind
    // (asset transfers included).
    std::function<void(Activity, bool started)> onActivity;
    // Asked before every write and store call.
    std::function<bool()> stopRequested;

    // The account: the first one is kept; another is an account change, after
    // which the local history stays and is sent to the new account. The zone:
    // its epoch is adopted at the first start (the zone created when
    // missing); a zone deleted or created anew keeps the local rows, which
    // are merged with what the new zone holds and sent to it.
    void checkAccountAndZone();

    // Sends at most `limit` queued changes in one modify call. Returns how
    // many records it sent (0: nothing to send).
    int sendBatch(int limit = batchSize);
    // Sends until the queue is empty or a batch makes no progress.
    void sendAll();

    // Fetches and applies at most `limit` changes since the stored token;
    // true when more wait.
    bool fetchPage(int limit = pageSize);
    void fetchAll();

    // The number of queued changes.
    qint64 pendingCount();
    // The number of records set aside as ones that cannot be sent.
    qint64 setAsideCount();
    // Queues the records set aside again: called when sync starts.
    void retrySetAside();

private:
    struct Outgoing;
    struct Incoming;
    // The items here (by the row's stored id) that deletions from elsewhere
    // leave: on a pinboard through an entry that the deleting computer did
    // not delete with them (one the server has not confirmed, or still
    // has), or taken back by a copy the server has not confirmed. And which
    // of them the server no longer has.
    struct KeptItems {
        QSet<QString> items;
        QSet<QString> goneFromServer;
    };
    enum class Applied { applied, parked, skipped };

    template<typename F>
    auto write(F &&work);
    template<typename F>
    auto storeCall(Activity activity, F &&call);
    void checkStop() const;

    // Sends everything again when the records' sealing key changed.
    void checkSealingKey();
    void resetForZone(const QString &epoch);
    int processResults(const Outgoing &batch, const QList<ModifyResult> &results);
    // Puts the assets the server lacks; returns the saves left out of the
    // batch (their bytes are gone or changed since the batch was built).
    QSet<QString> putAssets(const Outgoing &batch);
    // Sets a record that cannot be sent aside, and logs it by name.
    static void setAside(Connection &connection, RecordMetadata &metadata, const QString &reason);

    // Validates, resurrects, downloads and applies `records` and `deletions`,
    // then retries the parked records (unless these are they).
    void applyIncoming(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry = false);
    QList<Incoming> plan(const QList<SyncRecord> &records);
    void resurrect(QList<Incoming> &incoming, const QSet<QString> &items);
    void stageAssets(QList<Incoming> &incoming);
    KeptItems keptItems(const QList<RecordID> &deletions);
    void applyDeletion(Connection &connection, const RecordID &deletion, const KeptItems &kept);
    // An item among `kept`, or a representation of one of them that is gone
    // from the server with it: it stays, and is sent again whole. True when
    // it stays.
    bool keepItem(Connection &connection, const SyncRows::RecordName &name, const KeptItems &kept);
    Applied applyRecord(Connection &connection, const Incoming &incoming);
    void park(Connection &connection, const SyncRecord &record);
    void retryParked();

    std::shared_ptr<DatabaseWriter> m_database;
    RecordStore &m_store;
    // Saves the server answered "asset missing" after their assets were
    // put: a second such answer sets the record aside.
    QSet<QString> m_assetsMissing;
};

} // namespace quorin
