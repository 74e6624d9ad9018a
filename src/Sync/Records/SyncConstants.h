#pragma once

namespace quorin::SyncConstants {

// Every machine uses these same values, and they never change: records
// written with one set would not be found by a machine using another.

// Names the synchronised container (and the metadata file beside the history).
inline constexpr char containerIdentifier[] = "sync.org.quorin.Quorin";
// The one zone that holds every record of the history.
inline constexpr char zoneName[] = "history";
// The owner of the zone as the metadata records it: the connected account.
inline constexpr char ownerName[] = "__defaultOwner__";

// The record's modification time; a column's is this key, "_" and the column.
inline constexpr char recordTimeKey[] = "quorin_userModificationTime";
inline constexpr char columnTimeKeyPrefix[] = "quorin_userModificationTime_";
// A BLOB column's digest field: the column name followed by this suffix.
inline constexpr char digestKeySuffix[] = "_hash";

// The version written into every encoded record body.
inline constexpr int recordEncodingVersion = 1;

// PostgreSQL: the schema of Quorin's tables, the start of each account's
// channel of change notifications and the group role an administrator grants
// to each user.
inline constexpr char postgresSchema[] = "quorin";
inline constexpr char postgresChannelPrefix[] = "quorin_changes_";
inline constexpr char postgresGroupRole[] = "quorin_sync_users";

} // namespace quorin::SyncConstants
