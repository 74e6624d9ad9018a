#pragma once

#include "Sync/SyncRecord.h"

#include <QSet>

namespace quorin {

class Connection;

// An incoming record on its way in. `forced`: fetched to bring a pruned item
// back, so it applies even when its tag is the known one.
struct IncomingRecord {
    SyncRecord record;
    bool forced = false;
};

// One incoming record written into its row, inside a write of the history:
// skipped when it is known here, a pruned item coming back alone, or deleted
// here without the server's confirmation; otherwise merged with the row (or
// with what a prune kept of it), written with one statement, and its
// metadata stored. A record whose parent or bytes have not arrived is parked
// in sync_parked until they do, and so is an item new here until one of its
// representations has: no card shows without its content.
namespace IncomingRecordWriter {

enum class Applied { applied, parked, skipped };

// `withRepresentations`: the items that representations applied with
// `incoming` belong to.
Applied apply(Connection &connection, const IncomingRecord &incoming, const QSet<QString> &withRepresentations);

// Keeps `record` in sync_parked, to be applied again with the next page.
void park(Connection &connection, const SyncRecord &record);

} // namespace IncomingRecordWriter

} // namespace quorin
