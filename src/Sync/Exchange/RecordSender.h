#pragma once

#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Stores/RecordStore.h"

#include <QList>
#include <QSet>
#include <QString>

namespace quorin {

class Connection;
class ExchangeSession;

// What a batch sent brings back for the other parts of the exchange: the
// server's copies to merge, the saves of records deleted there, and whether
// the zone is gone.
struct SendOutcome {
    // Queued changes the batch took (0: nothing to send).
    int taken = 0;
    QList<SyncRecord> serverCopies;
    QList<RecordID> deletedThere;
    bool zoneMissing = false;
};

// What goes out: batches taken from the queue of local changes (each row
// read, its change built on the known server copy, parents before children),
// their assets put, one modify call, and what its results mean for the
// metadata. A record that cannot be sent (its row does not read, or the
// server does not keep it or its bytes) is set aside; one too large to send
// stays here, and so do its children.
class RecordSender {
public:
    // The most records, and bytes of bodies, one modify call holds: an item
    // goes in one call with its representations up to these, and a larger
    // one across calls (see the orderings in SyncMetadata.h).
    static constexpr int maximumCallRecords = 1000;
    static constexpr qsizetype maximumCallBytes = 16 * 1024 * 1024;
    // The most assets one presence check or put holds, and bytes of them one
    // put holds (an asset larger than that goes alone).
    static constexpr int maximumPutAssets = 1000;
    static constexpr qsizetype maximumPutBytes = 16 * 1024 * 1024;

    explicit RecordSender(const ExchangeSession &session) : m_session(session) {}

    // Sends the queued changes in one modify call: `limit` of them, with the
    // rest of the items they change, within the call's bounds.
    SendOutcome send(int limit);

    // Sets a record that cannot be sent aside, and logs it by name.
    static void setAside(Connection &connection, RecordMetadata &metadata, const QString &reason);

private:
    struct Outgoing;

    // The next batch from the queue, parents first.
    Outgoing collect(int limit);
    // Puts the assets the server lacks, asked about and put many in a call;
    // returns the saves left out of the batch (their bytes are gone or
    // changed since the batch was built).
    QSet<QString> putAssets(const Outgoing &batch);
    // Returns the deletions in the batch that wait for the next fetch: those
    // of content of items deleted here that the server holds whole again.
    QSet<QString> contentBackOnServer(const Outgoing &batch);
    void processResults(const Outgoing &batch, const QList<ModifyResult> &results, SendOutcome &outcome);

    const ExchangeSession &m_session;
    // Saves the server answered "asset missing" after their assets were
    // put: a second such answer sets the record aside.
    QSet<QString> m_assetsMissing;
};

} // namespace quorin
