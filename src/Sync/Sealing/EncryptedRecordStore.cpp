#include "Sync/Sealing/EncryptedRecordStore.h"

#include "Core/Logging.h"
#include "Sync/Sealing/KeyRecord.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/RecordStoreError.h"

#include <algorithm>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;
using Status = ModifyResult::Status;

} // namespace

const QString &EncryptedRecordStore::keyRecordType = KeyRecord::type;
const QString &EncryptedRecordStore::keyRecordName = KeyRecord::name;
const QString &EncryptedRecordStore::sealedKey = RecordSealer::sealedKey;

EncryptedRecordStore::EncryptedRecordStore(std::unique_ptr<RecordStore> inner, std::shared_ptr<SyncKeyring> keyring,
                                           PassphraseLimits newKeyLimits)
    : m_inner(std::move(inner))
    , m_keyring(std::move(keyring))
    , m_sealer(*m_inner)
    , m_deletions(*m_inner, m_sealer)
    , m_migration(*m_inner, *m_keyring, m_sealer, m_deletions)
    , m_keySetup(*m_inner, *m_keyring, newKeyLimits, m_sealer, m_migration, m_deletions)
{}

EncryptedRecordStore::~EncryptedRecordStore() = default;

void EncryptedRecordStore::open()
{
    m_inner->open();
    try {
        m_keySetup.establishKey();
    } catch (const RecordStoreError &) {
        throw;
    } catch (const std::exception &error) {
        throw RecordStoreError(Kind::failed, QString::fromUtf8(error.what()));
    }
}

QUuid EncryptedRecordStore::accountID()
{
    return m_inner->accountID();
}

QString EncryptedRecordStore::sealingKeyID()
{
    return QString::fromLatin1(m_sealer.key().salt().toHex());
}

QUuid EncryptedRecordStore::ensureZone()
{
    const QUuid epoch = m_inner->ensureZone();
    m_keySetup.checkKeyRecord();
    return epoch;
}

void EncryptedRecordStore::beginCall()
{
    m_sealer.beginCall();
    m_assetRecords.forgetOlderOnceFull();
}

ZoneChanges EncryptedRecordStore::fetchChanges(const QString &token, int limit)
{
    beginCall();
    ZoneChanges changes = m_inner->fetchChanges(token, limit);
    ZoneChanges result;
    result.token = changes.token;
    result.moreComing = changes.moreComing;
    result.undecodable = changes.undecodable;
    // As the server holds them, sealed: the key record's changes too.
    result.seen = changes.seen;
    // Not even transferred (too large), or not decoded: records that do not
    // open either. The exchange logs them by name.
    for (const UndecodableRecord &record : std::as_const(changes.undecodable))
        m_keyring->recordSkipped(record.id.name);
    // A changed key record comes first: nothing of the page is handed on
    // under a key the server no longer has.
    for (const SyncRecord &record : std::as_const(changes.records)) {
        if (record.name == KeyRecord::name && !KeyRecord::from(record).isKey(m_sealer.key()))
            m_keySetup.checkKeyRecord();
    }
    // So does a deleted one: it refuses while the zone holds records.
    for (const RecordID &deletion : std::as_const(changes.deletions)) {
        if (deletion.name == KeyRecord::name)
            m_keySetup.checkKeyRecord();
    }
    for (const SyncRecord &record : std::as_const(changes.records)) {
        if (record.name == KeyRecord::name)
            continue;
        if (std::optional<SyncRecord> plain = m_sealer.opened(record)) {
            appendNotingAssets(result.records, std::move(*plain));
        } else {
            // The exchange logs it by name.
            m_keyring->recordSkipped(record.name);
            result.undecodable.append({record.id(), QStringLiteral("it does not open with this computer's key")});
        }
    }
    for (const RecordID &deletion : std::as_const(changes.deletions)) {
        if (deletion.name == KeyRecord::name)
            continue;
        if (m_deletions.proves(deletion, deletion.proof)) {
            result.deletions.append(deletion);
        } else {
            // Marked deleted by someone without the key (or by a version of
            // Quorin from before the proofs): the record stays. The exchange
            // logs it by name.
            m_keyring->recordSkipped(deletion.name);
            result.undecodable.append({{deletion.type, deletion.name},
                                       QStringLiteral("its deletion does not come from a computer with this "
                                                      "computer's key")});
        }
    }
    return result;
}

QList<ModifyResult> EncryptedRecordStore::modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions)
{
    beginCall();
    m_keySetup.checkKeyRecord();
    // A save whose asset this session has not put goes back to have it put.
    QList<SyncRecord> sealedSaves;
    QList<qsizetype> sent; // the index in `saves` of each sealed save
    for (qsizetype i = 0; i < saves.size(); ++i) {
        const QList<QByteArray> digests = saves[i].assetDigests();
        if (std::all_of(digests.cbegin(), digests.cend(),
                        [&](const QByteArray &digest) { return m_sealer.knowsAsset(digest); })) {
            sealedSaves.append(m_sealer.sealed(saves[i]));
            sent.append(i);
        }
    }
    // Each deletion leaves the proof that it comes from a holder of the key.
    QList<RecordID> provedDeletions;
    for (const RecordID &deletion : deletions)
        provedDeletions.append({deletion.type, deletion.name, m_deletions.proofOf(deletion)});
    const QList<ModifyResult> stored = m_inner->modify(sealedSaves, provedDeletions);

    QList<ModifyResult> results;
    // Saves over server copies that do not open, and of records gone from
    // the server without a deletion of a holder of the key.
    QList<SyncRecord> overwrites;
    QList<qsizetype> overwritten;
    qsizetype next = 0;
    for (qsizetype i = 0; i < saves.size(); ++i) {
        if (next >= sent.size() || sent[next] != i) {
            ModifyResult missing;
            missing.name = saves[i].name;
            missing.status = Status::assetMissing;
            results.append(missing);
            continue;
        }
        ModifyResult result = stored.value(next++);
        if (result.status == Status::unknownItem
            && !m_deletions.proves(saves[i].id(), result.tombstoneProof.value_or(QByteArray()))) {
            // Not a deletion: the record is made again on the server.
            if (result.tombstoneProof) {
                skip(result.name, "its deletion does not come from a computer with this computer's key");
            } else {
                qCWarning(lcSync, "The sync record %s is gone from the server without a deletion; it is sent again.",
                          qPrintable(result.name));
            }
            SyncRecord save = sealedSaves[next - 1];
            save.changeTag.reset();
            overwrites.append(save);
            overwritten.append(results.size());
        } else if (result.status == Status::serverRecordChanged && result.serverRecord) {
            bool authentic = false;
            if (std::optional<SyncRecord> plain = m_sealer.opened(*result.serverRecord, &authentic)) {
                result.serverRecord = std::move(plain);
            } else if (authentic) {
                // Sealed under the key in a form this version cannot read:
                // kept, and the save stays for a later version.
                skip(result.name, "it was sealed by a later version of Quorin");
                result.serverRecord.reset();
            } else {
                // In the clear, or failing its authentication: this
                // computer's copy replaces it, once the key is known to be
                // the server's still (not changed by a reset meanwhile).
                SyncRecord save = sealedSaves[next - 1];
                save.changeTag = result.serverRecord->changeTag;
                overwrites.append(save);
                overwritten.append(results.size());
            }
        }
        results.append(result);
    }
    for (qsizetype d = sent.size(); d < stored.size(); ++d)
        results.append(stored[d]);
    if (!overwrites.isEmpty()) {
        m_keySetup.checkKeyRecord();
        const QList<ModifyResult> again = m_inner->modify(overwrites, {});
        for (qsizetype i = 0; i < again.size() && i < overwritten.size(); ++i) {
            ModifyResult result = again[i];
            // Changed again meanwhile, and unreadable: the save stays queued.
            if (result.serverRecord)
                result.serverRecord = m_sealer.opened(*result.serverRecord);
            // "Unknown item" again is a deletion only with a proof that
            // opens; otherwise nothing is deleted, and the rest of the call,
            // stored by now, stands.
            if (result.status == Status::unknownItem
                && !m_deletions.proves(overwrites[i].id(), result.tombstoneProof.value_or(QByteArray()))) {
                skip(result.name, "the server does not keep it, and shows no deletion from a computer with this "
                                  "computer's key");
                result.status = Status::notKept;
                result.tombstoneProof.reset();
            }
            results[overwritten[i]] = result;
        }
    }
    return results;
}

void EncryptedRecordStore::putAsset(const QByteArray &digest, const QByteArray &bytes)
{
    checkAssetDigest(digest, bytes);
    m_sealer.putAsset(bytes);
}

FetchedAsset EncryptedRecordStore::fetchAsset(const QByteArray &digest, qint64 maximumSize)
{
    const FetchedAsset fetched = m_sealer.fetchAsset(digest, maximumSize);
    if (fetched.status == FetchedAsset::Status::tooLarge) {
        if (const QString *record = m_assetRecords.find(digest))
            m_keyring->recordSkipped(*record);
    }
    return fetched;
}

QList<FetchedAsset> EncryptedRecordStore::fetchAssets(const QList<AssetReference> &assets)
{
    return m_sealer.fetchAssets(assets);
}

bool EncryptedRecordStore::hasAsset(const QByteArray &digest)
{
    return m_sealer.hasAsset(digest);
}

QList<bool> EncryptedRecordStore::hasAssets(const QList<QByteArray> &digests)
{
    return m_sealer.hasAssets(digests);
}

void EncryptedRecordStore::putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets)
{
    QList<QByteArray> plain;
    for (const auto &[digest, bytes] : assets) {
        checkAssetDigest(digest, bytes);
        plain.append(bytes);
    }
    m_sealer.putAssets(plain);
}

QList<SyncRecord> EncryptedRecordStore::fetchRecords(const QStringList &names)
{
    return openedRecords(m_inner->fetchRecords(names));
}

QList<SyncRecord> EncryptedRecordStore::fetchChildren(const QString &parentName)
{
    return openedRecords(m_inner->fetchChildren(parentName));
}

SeenRecords EncryptedRecordStore::locate(const QList<SeenRecord> &seen)
{
    return m_inner->locate(seen);
}

TimerHandle EncryptedRecordStore::subscribe(std::function<void()> onChange)
{
    return m_inner->subscribe(std::move(onChange));
}

void EncryptedRecordStore::cancel()
{
    m_inner->cancel();
}

void EncryptedRecordStore::close()
{
    m_inner->close();
}

void EncryptedRecordStore::skip(const QString &name, const char *reason)
{
    m_keyring->recordSkipped(name);
    qCWarning(lcSync, "Skipped the sync record %s: %s", qPrintable(name), reason);
}

QList<SyncRecord> EncryptedRecordStore::openedRecords(const QList<SyncRecord> &stored)
{
    QList<SyncRecord> records;
    for (const SyncRecord &record : stored) {
        if (record.name == KeyRecord::name)
            continue;
        if (std::optional<SyncRecord> plain = m_sealer.opened(record))
            appendNotingAssets(records, std::move(*plain));
        else
            skip(record.name, "it does not open with this computer's key");
    }
    return records;
}

void EncryptedRecordStore::appendNotingAssets(QList<SyncRecord> &records, SyncRecord record)
{
    for (const AssetReference &asset : std::as_const(record.assets))
        m_assetRecords.insert(asset.digest, record.name);
    records.append(std::move(record));
}

} // namespace quorin
