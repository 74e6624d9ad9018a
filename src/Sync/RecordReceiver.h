#pragma once

#include "Sync/IncomingDeletions.h"
#include "Sync/IncomingRecordWriter.h"
#include "Sync/RecordStore.h"

#include <QList>
#include <QSet>

namespace quorin {

class ExchangeSession;

// What comes in: records fetched or sent back by the server are checked,
// pruned items they change or need as a parent are fetched again whole,
// their assets are staged (taken from a row here that holds the bytes, or
// downloaded and checked), and then the deletions and records are applied
// in one write of the history, parents first. Records parked for a parent
// are retried after each page.
class RecordReceiver {
public:
    explicit RecordReceiver(const ExchangeSession &session) : m_session(session), m_deletions(session) {}

    // Validates, resurrects, downloads and applies `records` and `deletions`,
    // then retries the parked records (unless these are they).
    void apply(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry = false);

private:
    // The valid records among `records`, with the pruned items to bring
    // back whole.
    QList<IncomingRecord> plan(const QList<SyncRecord> &records);
    // The items pruned here that `incoming` changes or needs as a parent,
    // to bring back whole. A pruned record only sealed anew under another
    // key stays pruned, known under its new tag.
    QSet<QString> prunedItemsToBringBack(const QList<IncomingRecord> &incoming);
    // Fetches the items named `items` with their children, which take the
    // place of the page's copies of them.
    void resurrect(QList<IncomingRecord> &incoming, const QSet<QString> &items);
    // Stages the bytes of every asset the records need; drops the records
    // whose assets are missing or do not match their digests.
    void stageAssets(QList<IncomingRecord> &incoming);
    void retryParked();

    const ExchangeSession &m_session;
    IncomingDeletions m_deletions;
};

} // namespace quorin
