#pragma once

#include "Sync/Sealing/SyncKeyFile.h"

#include <QByteArray>
#include <QSet>

namespace quorin {

class DeletionProofs;
class RecordSealer;
class RecordStore;
class SyncKeyring;

// Seals once the records a server held in the clear from before the first
// key: those the computer that wrote the key saw just before it did, whose
// digests its key file keeps. It alone seals them, also after a failure
// half-way, since nothing on the server can show those records genuine to
// another; a record added or changed by the server later is not among them,
// whatever its tag, and never opens.
class PlainRecordMigration {
public:
    PlainRecordMigration(RecordStore &inner, SyncKeyring &keyring, RecordSealer &sealer, DeletionProofs &deletions);

    // The digests of the records (and deletions) in the clear the zone
    // holds.
    QSet<QByteArray> plainRecordDigests();
    // Seals the plain records among `seen`; once none is left, the key file
    // forgets them.
    void sealPlainRecords(const SyncKeyFile::PlainRecords &seen);

private:
    RecordStore &m_inner;
    SyncKeyring &m_keyring;
    RecordSealer &m_sealer;
    DeletionProofs &m_deletions;
};

} // namespace quorin
