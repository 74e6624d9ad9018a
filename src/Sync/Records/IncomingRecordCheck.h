#pragma once

#include "Sync/Records/SyncRecord.h"

#include <QString>

#include <optional>

namespace quorin {

// The largest asset a record may carry: the largest capture the history
// keeps, with room to spare.
inline constexpr qint64 maximumAssetSize = 64 * 1024 * 1024;

// Checks a record that came from the server before anything of it is
// written: it must read as the row it would become, exactly as every read of
// the history reads rows, or it would make those reads fail on every
// computer. The rules:
// - the name is "<pk>:<type>" with a lower-case UUID and a mirrored table,
//   and the record's type is that table;
// - it has a record modification time;
// - its `id` is the pk;
// - every value has its column's type (dates the history can store, UUIDs
//   in lower case), and the values read as the table's record: required
//   columns present, `kind` one of the stored kinds;
// - a BLOB column has an asset of at most maximumAssetSize bytes and a
//   32-byte digest equal to the asset's.
// Returns the rule the record fails, naming at most a column, never a value;
// none for a valid record.
std::optional<QString> incomingRecordFault(const SyncRecord &record);

// The same for downloaded asset bytes: their size and SHA-256 digest.
std::optional<QString> incomingAssetFault(const AssetReference &asset, const QByteArray &bytes);

} // namespace quorin
