#pragma once

#include <functional>
#include <memory>

namespace quorin {

class DatabaseWriter;

// The checks that repair what the capture could not record: a crash between
// the history's commit and the metadata's (the two files commit apart), a
// history older than sync's set-up, rows removed behind the layer's back.
// They run after every installation of the capture, in short writes, while
// the program writes on; what it writes meanwhile is captured and changes
// nothing they find:
// 1. a row without metadata becomes `live` with a queued save: at the first
//    set-up this back-fills the whole history, items and pinboards first;
// 2. a `live` metadata row without its row becomes `pruned`: a removal that
//    nothing recorded never becomes a deletion on other computers;
// 3. after an end without the clean-end marker, every row that differs from
//    its last known server copy gets a queued save, except a representation
//    whose fetched deletion is held back for its card (its server copy
//    forgotten on purpose by the exchange).
namespace SyncStartupChecks {

// Runs the checks; `stopRequested` is asked between two writes and ends them
// early when true. Throws what the database throws.
void run(DatabaseWriter &database, bool previousEndWasClean, const std::function<bool()> &stopRequested = {});

} // namespace SyncStartupChecks

} // namespace quorin
