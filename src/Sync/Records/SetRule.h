#pragma once

#include "Sync/Records/SyncRecord.h"

#include <variant>

namespace quorin {

// What one column is set to: NULL, a value, or a BLOB column's asset.
using ColumnValue = std::variant<std::monostate, SyncValue, AssetReference>;

enum class SetOutcome { unchanged, changed };

// Whether `record`'s value of `column` wins over `value` written at `time`:
// its column time is greater, or equal with the later value in an order of
// values that every computer shares (NULL first, then values by type and
// value, then assets by digest). Two computers may stamp a change with the
// same time; the tie goes the same way on both.
bool holdsNewer(const SyncRecord &record, const QString &column, const ColumnValue &value, qint64 time);

// Writes column `column` at time `time` (nanoseconds since 1970) into
// `record`, the rule every outgoing record and every merge uses:
// 1. a value the record holds newer (holdsNewer) wins: nothing changes;
// 2. an equal value changes nothing (a BLOB is equal when its digest equals
//    the stored "<column>_hash"); otherwise the value is stored, or the asset
//    with its digest. NULL removes the value, or else the asset and its
//    digest; when there is neither, only a column without a time gets `time`
//    as its time, and the outcome is unchanged;
// 3. after a change, the column time and the record time each become the
//    larger of the stored time and `time`.
// No bytes are read or written: the caller has the asset's digest.
SetOutcome setColumn(SyncRecord &record, const QString &column, const ColumnValue &value, qint64 time);

} // namespace quorin
