/*
 * Makes and checks deletion proofs: a deletionForm byte followed by a sealing of an empty value
 * under the record key, bound to the deleted record's type and name. proveAgain reissues deletions
 * through the inner store. proveAgainUnderNewKey walks every change page and reissues the
 * deletions whose proofs open under an earlier key.
 */
#include "Sync/Sealing/DeletionProofs.h"

#include "Core/Logging.h"
#include "Sync/Sealing/AssociatedData.h"
#include "Sync/Sealing/KeyRecord.h"
#include "Sync/Sealing/RecordSealer.h"

#include <algorithm>

namespace quorin {

namespace {

// Whether `proof` shows the deletion of `id` made under `key`.
bool provesUnder(const RecordKey &key, const RecordID &id, const QByteArray &proof)
{
    // The form byte is checked, then dropped before opening; a proof made for another record fails
    // because its associated data differs.
    return proof.startsWith(AssociatedData::deletionForm)
           && key.open(QByteArrayView(proof).sliced(1), AssociatedData::ofDeletion(id)).has_value();
}

} // namespace

DeletionProofs::DeletionProofs(RecordStore &inner, const RecordSealer &sealer) : m_inner(inner), m_sealer(sealer)
{}

QByteArray DeletionProofs::proofOf(const RecordID &id) const
{
    return QByteArray(1, AssociatedData::deletionForm) + m_sealer.key().seal({}, AssociatedData::ofDeletion(id));
}

bool DeletionProofs::proves(const RecordID &id, const QByteArray &proof) const
{
    return provesUnder(m_sealer.key(), id, proof);
}

int DeletionProofs::proveAgain(const QList<RecordID> &deletions)
{
    if (deletions.isEmpty())
        return 0;
    QList<SyncRecord> comeBack;
    QList<RecordID> proved;
    for (const RecordID &deletion : deletions) {
        SyncRecord record;
        record.type = deletion.type;
        record.name = deletion.name;
        comeBack.append(m_sealer.sealed(record));
        proved.append({deletion.type, deletion.name, proofOf(deletion)});
    }
    const QList<ModifyResult> results = m_inner.modify(comeBack, proved);
    // Results for saves come first, then deletions: with 2 deletions there are 4 results, and only
    // indexes 2 and 3 are counted.
    return int(std::count_if(results.cbegin() + comeBack.size(), results.cend(),
                             [](const ModifyResult &result) { return result.status != ModifyResult::Status::saved; }));
}

void DeletionProofs::proveAgainUnderNewKey(const RecordKey &previous)
{
    int proved = 0;
    int left = 0;
    m_inner.forEachChangePage([&](const ZoneChanges &changes) {
        QList<RecordID> deletions;
        for (const RecordID &deletion : changes.deletions) {
            // The key record's own deletion is left alone.
            if (deletion.name != KeyRecord::name && provesUnder(previous, deletion, deletion.proof))
                deletions.append(deletion);
        }
        const int notProved = proveAgain(deletions);
        // For example, 5 deletions with 1 not saved add 4 to proved and 1 to left.
        proved += int(deletions.size()) - notProved;
        left += notProved;
    });
    qCInfo(lcSync, "Proved %d sync deletions again under the new key (%d left).", proved, left);
}

} // namespace quorin
