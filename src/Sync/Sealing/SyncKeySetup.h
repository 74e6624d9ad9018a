#pragma once

#include "Sync/Sealing/KeyRecord.h"
#include "Sync/Sealing/RecordKey.h"
#include "Sync/Stores/RecordStore.h"

#include <optional>

namespace quorin {

class DeletionProofs;
class PlainRecordMigration;
class RecordSealer;
class SyncKeyring;

// Agrees the record key with the server's key record at a start, and checks
// at each call that it is still the server's.
// - The first computer with a key writes the key record, and then seals the
//   plain records the server held from before.
// - Another computer joins with the passphrase typed there: a wrong or
//   missing one is refused before anything is written.
// - A reset writes a new salt and key over the key record; this computer's
//   deletions are proved again under it.
// - A key record gone while the zone holds records refuses: only the user,
//   by a reset, sets the encryption up again.
class SyncKeySetup {
public:
    // `newKeyLimits`: the Argon2id limits of a key made here.
    SyncKeySetup(RecordStore &inner, SyncKeyring &keyring, PassphraseLimits newKeyLimits, RecordSealer &sealer,
                 PlainRecordMigration &migration, DeletionProofs &deletions);

    // Hands the sealer the key the server's records are sealed under.
    void establishKey();
    // Refuses when the server's key record is no longer this computer's key;
    // writes it again when the zone lost it; fails when it cannot.
    void checkKeyRecord();

private:
    std::optional<KeyRecord> fetchKeyRecord();
    // Whether the zone exists and holds a record.
    bool zoneHoldsRecords();
    // Writes the key record for `key`.
    ModifyResult saveKeyRecord(const RecordKey &key, std::optional<ChangeTag> tag);

    RecordStore &m_inner;
    SyncKeyring &m_keyring;
    const PassphraseLimits m_newKeyLimits;
    RecordSealer &m_sealer;
    PlainRecordMigration &m_migration;
    DeletionProofs &m_deletions;
};

} // namespace quorin
