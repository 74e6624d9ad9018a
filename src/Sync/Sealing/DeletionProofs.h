#pragma once

#include "Sync/Stores/RecordStore.h"

#include <QByteArray>
#include <QList>

namespace quorin {

class RecordKey;
class RecordSealer;

// A deletion leaves on the server, with the tombstone, a proof sealed under
// the key and bound to the record's type and name: only a deletion with one
// comes from a holder of the key.
class DeletionProofs {
public:
    DeletionProofs(RecordStore &inner, const RecordSealer &sealer);

    // What a deletion of `id` leaves on the server, and whether `proof` is it,
    // under the sealer's key.
    QByteArray proofOf(const RecordID &id) const;
    bool proves(const RecordID &id, const QByteArray &proof) const;
    // Makes `deletions` again with a proof under the key: each record comes
    // back and goes in one transaction, so that no one sees it live. Returns
    // how many did not go through.
    int proveAgain(const QList<RecordID> &deletions);
    // After a reset, the deletions proved under the `previous` key of this
    // computer are proved again under the new one; no other computer could.
    void proveAgainUnderNewKey(const RecordKey &previous);

private:
    RecordStore &m_inner;
    const RecordSealer &m_sealer;
};

} // namespace quorin
