#pragma once

#include "Sync/Exchange/AccountAndZone.h"
#include "Sync/Exchange/ExchangeSession.h"
#include "Sync/Exchange/RecordReceiver.h"
#include "Sync/Exchange/RecordSender.h"

#include <functional>
#include <memory>

namespace quorin {

class DatabaseWriter;
class RecordStore;

// One exchange of records between the history and a record store, and the
// coordinator of its parts: what goes out (RecordSender), what comes in
// (RecordReceiver, with IncomingDeletions and IncomingRecordWriter), and the
// account, zone and key events (AccountAndZone). Every call is blocking and
// runs on the thread that uses the store; every write goes through the
// history's writer under the "sync" tag, and no write is held open across a
// call to the store.
//
// Store failures pass through as RecordStoreError; a stop (stopRequested)
// ends the call with a `cancelled` RecordStoreError before its next write.
class SyncExchange {
public:
    // The queued changes a modify call takes, with the rest of the items
    // they change (see RecordSender), and the changes per fetch.
    static constexpr int batchSize = 100;
    static constexpr int pageSize = 200;

    using Activity = ExchangeActivity;

    SyncExchange(std::shared_ptr<DatabaseWriter> database, RecordStore &store);
    // Its parts refer to its stop check and activity reports.
    SyncExchange(const SyncExchange &) = delete;
    SyncExchange &operator=(const SyncExchange &) = delete;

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

    // Sends `limit` queued changes in one modify call, with the rest of the
    // items they change, within the call's bounds (RecordSender::send).
    // Returns how many records it sent (0: nothing to send).
    int sendBatch(int limit = batchSize);
    // Sends until the queue is empty or a batch makes no progress; with
    // something to send, first checks that the server did not go back to an
    // earlier state of the zone
    // (see AccountAndZone::startOverUnlessZoneAsSeen). Then gives back the
    // metadata's free pages and log.
    void sendAll();

    // Fetches and applies at most `limit` changes since the stored token;
    // true when more wait.
    bool fetchPage(int limit = pageSize);
    // Checks that the server did not go back, fetches every page, then
    // settles what the end of the changes decides (RecordReceiver::
    // finishFetch), and gives back the metadata's free pages and log.
    void fetchAll();

    // The number of queued changes.
    qint64 pendingCount();
    // The number of records set aside as ones that cannot be sent.
    qint64 setAsideCount();
    // Queues the changes set aside again, each as a save or a deletion as
    // its record stands: called when sync starts.
    void retrySetAside();
    // How many times this exchange saw the server gone back to an earlier
    // state (see AccountAndZone::startOverUnlessZoneAsSeen).
    int serverWentBackCount() const { return m_accountAndZone.serverWentBackCount(); }

private:
    // Gives back the metadata file's free pages and cuts its log, after an
    // exchange's writes.
    void giveBackMetadataSpace();
    // True when `token` (a fetched page's) is of a zone made anew since the
    // last fetch, which is then reset.
    bool resetWhenZoneMadeAnew(const QString &token);

    ExchangeSession m_session;
    AccountAndZone m_accountAndZone;
    RecordSender m_sender;
    RecordReceiver m_receiver;
};

} // namespace quorin
