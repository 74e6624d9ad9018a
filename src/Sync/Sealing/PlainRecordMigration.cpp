#include "Sync/Sealing/PlainRecordMigration.h"

#include "Core/Logging.h"
#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SyncRows.h"
#include "Sync/Sealing/AssociatedData.h"
#include "Sync/Sealing/DeletionProofs.h"
#include "Sync/Sealing/KeyRecord.h"
#include "Sync/Sealing/RecordSealer.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

namespace {

// What a record in the clear is known by before the first key: the digest
// of its identity and body, as the server hands it out.
QByteArray plainDigest(const SyncRecord &record)
{
    return SyncRows::digest(AssociatedData::ofRecord(record) + RecordCodec::encodeBody(record));
}

QByteArray plainDeletionDigest(const RecordID &deletion)
{
    return SyncRows::digest(AssociatedData::ofDeletion(deletion));
}

} // namespace

PlainRecordMigration::PlainRecordMigration(RecordStore &inner, SyncKeyring &keyring, RecordSealer &sealer,
                                           DeletionProofs &deletions)
    : m_inner(inner)
    , m_keyring(keyring)
    , m_sealer(sealer)
    , m_deletions(deletions)
{}

QSet<QByteArray> PlainRecordMigration::plainRecordDigests()
{
    // With the deletions from before: a server could have made them as well
    // as any computer, but not since this computer looked.
    QSet<QByteArray> digests;
    try {
        m_inner.forEachChangePage([&](const ZoneChanges &changes) {
            for (const SyncRecord &record : changes.records) {
                if (record.name != KeyRecord::name && !RecordSealer::isSealed(record))
                    digests.insert(plainDigest(record));
            }
            for (const RecordID &deletion : changes.deletions) {
                if (deletion.name != KeyRecord::name)
                    digests.insert(plainDeletionDigest(deletion));
            }
        });
    } catch (const RecordStoreError &error) {
        if (error.kind() != RecordStoreError::Kind::zoneNotFound)
            throw;
    }
    return digests;
}

// Plain records from before the key (tags below the key record's first
// tag, and seen by this computer before it wrote the key): each is read
// once and stored again sealed, assets and all, so that the server keeps
// none in the clear. Other plain records are not genuine: they stay as they
// are and never open.
void PlainRecordMigration::sealPlainRecords(const SyncKeyFile::PlainRecords &seen)
{
    const ChangeTag upTo = seen.upTo;
    int sealedCount = 0;
    int left = 0;
    m_inner.forEachChangePage([&](const ZoneChanges &changes) {
        QList<SyncRecord> saves;
        for (const SyncRecord &record : changes.records) {
            if (record.name == KeyRecord::name || RecordSealer::isSealed(record)
                || record.changeTag.value_or(upTo) >= upTo)
                continue;
            if (!seen.digests.contains(plainDigest(record))) {
                qCWarning(lcSync, "Left the plain sync record %s: this computer did not see it before the encryption.",
                          qPrintable(record.name));
                continue;
            }
            SyncRecord plain = record;
            bool complete = true;
            for (auto asset = record.assets.cbegin(); asset != record.assets.cend() && complete; ++asset) {
                const FetchedAsset bytes = m_inner.fetchAsset(asset->digest, maximumAssetSize);
                const std::optional<AssetReference> put =
                    bytes.status == FetchedAsset::Status::found && SyncRows::digest(bytes.bytes) == asset->digest
                        ? m_sealer.putAsset(bytes.bytes)
                        : std::nullopt;
                complete = put.has_value();
            }
            if (!complete) {
                ++left;
                qCWarning(lcSync, "Left the plain sync record %s: its asset is missing.", qPrintable(record.name));
                continue;
            }
            saves.append(m_sealer.sealed(plain));
        }
        if (!saves.isEmpty()) {
            for (const ModifyResult &result : m_inner.modify(saves, {})) {
                if (result.status == ModifyResult::Status::saved)
                    ++sealedCount;
                else
                    ++left;
            }
        }
        // A deletion from before, which no proof could come with, is made
        // again with one.
        QList<RecordID> deletions;
        for (const RecordID &deletion : changes.deletions) {
            if (deletion.name != KeyRecord::name && !m_deletions.proves(deletion, deletion.proof)
                && seen.digests.contains(plainDeletionDigest(deletion)))
                deletions.append(deletion);
        }
        const int notProved = m_deletions.proveAgain(deletions);
        sealedCount += int(deletions.size()) - notProved;
        left += notProved;
    });
    qCInfo(lcSync, "Sealed %d plain sync records from before the encryption (%d left).", sealedCount, left);
    if (left == 0)
        m_keyring.storeKey(m_sealer.key());
}

} // namespace quorin
