#pragma once

#include <QString>

#include <memory>

namespace quorin {

class Clock;
class DatabaseWriter;

// Change capture: TEMP triggers on the history's writing connection that
// keep the sync metadata and the queue of changes to send, for every write to
// the four mirrored tables. They act by the write's tag
// (DatabaseWriter::write):
//
// | tag                 | insert or update            | delete (cascades included)         |
// |---------------------|-----------------------------|------------------------------------|
// | none (the program)  | `live`, time raised, save   | `deleted`, deletion queued         |
// | "retention" (prune) | as the program's            | `pruned`, nothing queued           |
// | "sync" (the layer)  | nothing: the layer does it  | a `live` child of what the layer   |
// |                     |                             | deletes: `deleted`, deletion queued|
//
// A change of primary key is a deletion of the old record and a save of the
// new one. A deletion of a record the server never had is queued all the
// same; the sender forgets it instead of sending it (a save of it may be
// under way, whose reply then tells the server has it after all).
//
// Capture is installed at every start once sync has been set up (its
// metadata exists), whether sync runs or not, so that changes made while it
// is off are sent at its next start.
namespace SyncCapture {

// The tag of the layer's own writes: "sync".
QString writeTag();

// Whether sync has been set up for `database`: its metadata file exists
// (for an in-memory history: its metadata is attached).
bool metadataExists(DatabaseWriter &database);

// Whether the capture is installed on `database`'s writing connection.
bool isInstalled(DatabaseWriter &database);

// Sets sync up: creates, attaches and migrates the metadata when it is not
// attached yet. Throws SyncMetadataError; nothing stays attached then.
void setUp(DatabaseWriter &database);

struct Installation {
    // The clean-end marker was there: the last process ended cleanly (or the
    // metadata is new), so every change it made was captured.
    bool previousEndWasClean = true;
};

// Creates, attaches and migrates the metadata when it is not attached yet,
// defines quorin_sync_now_ns() (`clock`'s real time in nanoseconds) and
// quorin_sync_stamp_ns() (the first of this computer's change times from it),
// installs the triggers, records the mirrored tables and clears the
// clean-end marker. Throws SyncMetadataError; nothing stays attached then.
Installation install(DatabaseWriter &database, std::shared_ptr<Clock> clock);

// Writes the clean-end marker, when the capture is installed: called once
// every writer of the process has stopped.
void markCleanEnd(DatabaseWriter &database);

} // namespace SyncCapture

} // namespace quorin
