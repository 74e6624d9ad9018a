#pragma once

#include "Sync/Records/SyncRecord.h"

#include <QByteArray>

// What a sealing under the record key is bound to, so that a value sealed
// for one record, or as one kind of thing, opens as no other. Each form
// starts with its own byte.
namespace quorin::AssociatedData {

// The first byte of a sealed value of the current form: the sealing is
// bound to the record's type, name and parent. The first form (a value
// sealed by the first version that sealed records, with no such byte) was
// bound to the type and name alone; it still opens, under the parent its
// own values name, and a save seals it in the current form.
inline constexpr char recordForm = 2;

// The first byte of a deletion's proof, and what the proof is bound to: the
// deleted record's type and name. A record's sealed value never opens as a
// proof (another form byte), so a server that merely marks a record deleted
// has none to show.
inline constexpr char deletionForm = 3;

// The form, and the record's type, name and parent, each with its length.
QByteArray ofRecord(const SyncRecord &record);
// A value of the first form: the record's type and name.
QByteArray ofFirstFormRecord(const SyncRecord &record);
// The form, and the deleted record's type and name, each with its length.
QByteArray ofDeletion(const RecordID &id);

} // namespace quorin::AssociatedData
