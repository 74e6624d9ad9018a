#pragma once

#include "Sync/Exchange/IncomingDeletions.h"
#include "Sync/Exchange/IncomingRecordWriter.h"
#include "Sync/Stores/RecordStore.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <chrono>

namespace quorin {

class ExchangeSession;

// What comes in: records fetched or sent back by the server are checked,
// pruned items they change or need as a parent are fetched again whole,
// their assets are staged (taken from a row here that holds the bytes, or
// downloaded and checked), and then the deletions and records are applied
// in one write of the history, parents first. A parked record is tried
// again only when what it waits for may have arrived: its parent, or a
// representation of its item (or the deletion of one that waited); so the cost of a page grows with what it
// brings, not with what waits. The records waiting for an item are applied
// in the write that applies it, so its card shows with them or not at all.
class RecordReceiver {
public:
    // What a batch brought: the items and pinboards it applied (the parents
    // parked records may wait for) and the items it brought representations
    // of (which parked items may wait for).
    struct BroughtByBatch {
        QSet<QString> itemsApplied;
        QSet<QString> pinboardsApplied;
        QSet<QString> itemsWithContent;
    };

    // How long an item new here waits with nothing arriving for it before
    // it shows with the content that has come: its byte size may be more
    // than its representations hold (two computers changed its content at
    // once), or the computer that sent it may have stopped between the
    // calls of a large item.
    static constexpr std::chrono::minutes stalledContentWait{10};

    explicit RecordReceiver(const ExchangeSession &session) : m_session(session), m_deletions(session) {}

    // Validates, resurrects, downloads and applies `records` and `deletions`,
    // then tries again the parked records they may free (unless these are
    // parked ones).
    void apply(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry = false);
    // Shows the items that have waited with part of their content for
    // stalledContentWait since the last of it arrived (on the clock of the
    // capture), with what has come. Called once a fetch reached the end of
    // the zone's changes. The first call takes every item parked for its
    // content as parked since then.
    void showStalledItems();

private:
    // `stalled`: the records are items that waited too long (see
    // IncomingRecord).
    BroughtByBatch applyBatch(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry,
                              bool stalled = false);
    // The valid records among `records`, with the pruned items to bring
    // back whole.
    QList<IncomingRecord> plan(const QList<SyncRecord> &records);
    // The items pruned here that `incoming` changes or needs as a parent,
    // to bring back whole. A pruned record only sealed anew under another
    // key stays pruned, known under its new tag; an item kept against a
    // deletion and pruned before it went again stays deleted
    // (ExchangeRows::deleteKeptPrunedItem).
    QSet<QString> prunedItemsToBringBack(const QList<IncomingRecord> &incoming);
    // Fetches the items named `items` with their children, which take the
    // place of the page's copies of them.
    void resurrect(QList<IncomingRecord> &incoming, const QSet<QString> &items);
    // Stages the bytes of every asset the records need, those no row here
    // holds fetched many in one call (bounded by their count and by the
    // sizes their records give); drops the records whose assets are missing
    // or do not match their digests.
    void stageAssets(QList<IncomingRecord> &incoming);
    // Tries again the parked records that `brought` may free, and those
    // that frees in turn.
    void retryParked(BroughtByBatch brought);

    const ExchangeSession &m_session;
    IncomingDeletions m_deletions;
    // The items parked for their content, each with the time the last of
    // it (or the item) arrived, in nanoseconds of the capture's clock.
    QHash<QString, qint64> m_parkedItemsLastArrival;
    // Set once showStalledItems has taken in every item sync_parked holds.
    bool m_parkedItemsRead = false;
};

} // namespace quorin
