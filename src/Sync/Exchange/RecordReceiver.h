#pragma once

#include "Sync/Exchange/IncomingDeletions.h"
#include "Sync/Exchange/IncomingRecordWriter.h"
#include "Sync/Stores/RecordStore.h"

#include <QList>
#include <QSet>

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

    explicit RecordReceiver(const ExchangeSession &session) : m_session(session), m_deletions(session) {}

    // Validates, resurrects, downloads and applies `records` and `deletions`,
    // then tries again the parked records they may free (unless these are
    // parked ones). `parkedRetry` with deletions: those a send was answered
    // with, not come in the zone's changes (see IncomingDeletions::ItemFates).
    void apply(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry = false);
    // Once a fetch reached the end of the zone's changes (all that will
    // come has come): what still waits for a replacement's content goes, and
    // each card whose content this computer merged from two changes made at
    // once (see IncomingRecordWriter) is corrected to say what it holds: its
    // byte size and content hash are written as an edit of this computer's,
    // which goes to the others; so is an item applied since, with nothing
    // of it to go from here, whose byte size is not what it holds (the
    // server's copy said so). A card elsewhere shows only whole, and no wait
    // lets one show otherwise.
    void finishFetch();

private:
    BroughtByBatch applyBatch(const QList<SyncRecord> &records, const QList<RecordID> &deletions, bool parkedRetry);
    // The valid records among `records`, with the pruned items to bring
    // back whole.
    QList<IncomingRecord> plan(const QList<SyncRecord> &records);
    // The items pruned here that `incoming` changes or needs as a parent,
    // to bring back whole. A pruned record only sealed anew under another
    // key stays pruned, known under its new tag, unless a record parked
    // here waits for its item (which then comes back); an item kept against a
    // deletion and pruned before it went again stays deleted
    // (ExchangeRows::deleteKeptPrunedItem). With them, the items gone from
    // here whose records come while deletions of their content are still
    // to go from here: those are given up, and the item comes back whole.
    QSet<QString> prunedItemsToBringBack(const QList<IncomingRecord> &incoming);
    // Fetches the items named `items` with their children, which take the
    // place of the page's copies of them. One that goes across calls and
    // that the server does not hold whole stays pruned, and the page's
    // records of it go unapplied.
    void resurrect(QList<IncomingRecord> &incoming, const QSet<QString> &items);
    bool waitsToComeBackWhole(const QString &item, const QList<SyncRecord> &copy) const;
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
    // The items applied since the last finishFetch.
    QSet<QString> m_itemsApplied;
};

} // namespace quorin
