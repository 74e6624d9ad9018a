#pragma once

#include "Sync/Records/ColumnTimes.h"
#include "Sync/Records/SyncRows.h"

#include <QStringList>

#include <optional>

namespace quorin {

struct OutgoingRecord {
    SyncRecord record;
    // Whether it differs from the last known server copy (always, for a new
    // record): an unchanged record is not sent.
    bool changed = false;
    // The columns whose local value the record could not take: the server's
    // is newer. The row takes the record's value instead, so that it ends as
    // every other computer does.
    QStringList supersededColumns;
};

// The record of a local row, to send: starts from the last known server copy
// `known` (K), or a new record named `name`; sets the parent from the row's
// parent column; then writes every column at its own time in `times`, the
// time of its last change here, with the set rule. A BLOB column is written
// as its asset.
OutgoingRecord buildOutgoingRecord(const SyncTable &table, const QString &name, const LocalRow &row,
                                   const std::optional<SyncRecord> &known, const ColumnTimes &times);

} // namespace quorin
