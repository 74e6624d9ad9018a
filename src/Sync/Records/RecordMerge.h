#pragma once

#include "Sync/Records/ColumnTimes.h"
#include "Sync/Records/SyncRows.h"

#include <QStringList>

#include <optional>

namespace quorin {

// The value a record holds for `column`: its value, its asset, or NULL.
ColumnValue recordColumnValue(const SyncRecord &record, const SyncColumn &column);

struct MergeOutcome {
    // The merged record: the new last known server copy (K).
    SyncRecord merged;
    // The columns the local row takes from the merged record; the others keep
    // their local value (or hold it already). Every column without a local
    // row.
    QStringList columnsToWrite;
    // Step (a) kept a value of K newer than R's: the server's copy lacks a
    // value this computer holds, which must be sent to it.
    bool keptNewerValues = false;
};

// Merges the incoming record R (valid, of `table`) into the local row:
// - R's record time rises to at least `localTime`, the row's modification
//   time;
// - with K and a local row, R's record time rises to at least K's, and for
//   each column: (a) K's value set into R at K's column time with the set
//   rule: when that changes R, the local value stays; (b) otherwise a local
//   value that differs from K's (an edit the server has not confirmed)
//   stays unless R holds the column newer than its own time in `localTimes`
//   (holdsNewer: a later time, or the same time and the later value), and
//   then takes R's value; (c) otherwise the local column takes R's value.
//   When the parent column keeps its local value, R takes K's parent.
// The rule of (b) keeps only values the next save writes: a local value
// older than R's could never reach the server, and would stay here alone.
// Each column is judged by its own time, so that a later change of another
// column of the row does not make an older edit win.
// Without K but with a local row (a save whose reply was lost, metadata made
// anew), every local value that differs from R's counts as such an edit: it
// stays unless R holds the column newer, rather than being overwritten.
MergeOutcome mergeIncomingRecord(const SyncTable &table, SyncRecord incoming, const std::optional<SyncRecord> &known,
                                 const std::optional<LocalRow> &local, qint64 localTime, const ColumnTimes &localTimes);

} // namespace quorin
