#pragma once

#include "Sync/Records/SyncRecord.h"

#include <QHash>

namespace quorin {

class Connection;

// An incoming record on its way in. `broughtBack`: fetched to bring a pruned
// item back, so it applies even when its tag is the known one. `held`: an
// item new here whose representations here come to its byte size but not to
// its content hash (one is of another version of its content): it waits on.
struct IncomingRecord {
    SyncRecord record;
    bool broughtBack = false;
    bool held = false;
};

// One incoming record written into its row, inside a write of the history:
// skipped when it is known here, a pruned item coming back alone, or deleted
// here without the server's confirmation; otherwise merged with the row (or
// with what a prune kept of it), written with one statement, and its
// metadata stored. A record whose parent or bytes have not arrived waits in
// sync_parked until they do, and so does an item new here until all of its
// representations have: no card shows without all its content, however
// long the rest takes (see "Receiving" in SyncMetadata.h).
//
// An item's byte size is the sum of its representations' sizes and its
// content hash their hash (its capture, a thumbnail and an edit of its text
// keep them so, and so do a computer that merges two changes of its content
// made at once, one that keeps it against a deletion and one that sends it
// first: see ExchangeRows::sayWhatItHolds), and each representation record
// carries the size of its bytes: an item new here waits until the sizes of
// its representations here, parked or in the same batch come to its own:
// not fewer (more is to come), nor more (some belong to a content the item
// had before, whose deletions come after its new version); and until,
// written, they hash to its content hash (one of the same size may be of the
// content before an edit: see RecordReceiver::applyBatch). That holds
// whatever pages or calls its representations came in (a large item may go
// across several calls, the item first, and its sender may stop between
// them for any time), without a field of its own in the records.
namespace IncomingRecordWriter {

// What became of an incoming record. One not applied yet is parked: kept in
// sync_parked (see "Parked" in SyncMetadata.h), for one of three reasons:
// its parent has not arrived, it is an item new here whose content has not
// all arrived, or its bytes are not staged.
enum class Applied { applied, parkedForParent, parkedForContent, parkedForBytes, skipped };

// The representations a batch brings, by the name of their item: each
// one's name and the size of its bytes.
using ContentInBatch = QHash<QString, QHash<QString, qint64>>;

// `content`: the representations applied with `incoming`.
Applied apply(Connection &connection, const IncomingRecord &incoming, const ContentInBatch &content);

// Keeps `record` in sync_parked, to be applied again once what it waits for
// may have arrived (see RecordReceiver); `forBytes`: its bytes, which every
// batch tries to stage again.
void park(Connection &connection, const SyncRecord &record, bool forBytes = false);

} // namespace IncomingRecordWriter

} // namespace quorin
