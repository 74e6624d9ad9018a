#pragma once

#include "Sync/Sealing/DeletionProofs.h"
#include "Sync/Sealing/PlainRecordMigration.h"
#include "Sync/Sealing/RecentHash.h"
#include "Sync/Sealing/RecordKey.h"
#include "Sync/Sealing/RecordSealer.h"
#include "Sync/Sealing/SyncKeySetup.h"
#include "Sync/Stores/RecordStore.h"


#include <functional>
#include <memory>

namespace quorin {

class SyncKeyring;

// A record store whose records and assets are sealed on this computer before
// they reach the store underneath, and opened after they come back; the key
// never leaves the computer.
//
// - A record reaches the server with its identity (type, name, parent) and
//   one value, "quorin_sealed": its encoded body sealed under the record key
//   with its type, name and parent as associated data, so that a value moved
//   to another record or parent does not open. Its assets are sealed
//   streams, stored under the digest of their sealed bytes.
// - A record that does not open (tampered, sealed under another key, or
//   plain) is never handed on: it is listed as undecodable, logged by name
//   and counted in the keyring.
// - A deletion leaves on the server, with the tombstone, a proof sealed
//   under the key and bound to the record's type and name. A deletion
//   without one (a record merely marked deleted on the server) is skipped,
//   listed and counted as a record that does not open; a save answered
//   "unknown item" without one, or for a record that is simply gone, makes
//   the record again, and a server that answers so once more gets nothing
//   deleted: the record is counted, and its result is notKept; the rest of
//   the call stands. A save meets such a server copy: it replaces
//   one that failed its authentication (or is plain) once the key record
//   shows the key is still the server's, and keeps one that is authentic
//   but in a form this version cannot read.
// - The server keeps one record of its own in the zone, the key record: the
//   salt, the Argon2id limits and a key check. open() compares the key with
//   it and refuses a wrong or missing passphrase before anything is written.
//   The first computer with a key writes it, and then seals once every plain
//   record the server held from before: those it saw just before it wrote
//   the key, whose digests its key file keeps (a record added or changed by
//   the server later is not among them, whatever its tag); it alone, also
//   after a failure half-way, since nothing on the server can show those
//   records genuine to another.
// - sealingKeyID() is the salt: after a reset (a new salt) every computer
//   sends its whole history again, under the new key, in the same account.
//
// The store forwards to the one underneath through its parts: RecordSealer
// seals and opens, DeletionProofs makes and checks the proofs, SyncKeySetup
// agrees the key with the key record, and PlainRecordMigration seals the
// records from before the first key.
class EncryptedRecordStore : public RecordStore {
public:
    static const QString &keyRecordName;
    static const QString &keyRecordType;
    static const QString &sealedKey;

    // `newKeyLimits`: the Argon2id limits of a key made here.
    EncryptedRecordStore(std::unique_ptr<RecordStore> inner, std::shared_ptr<SyncKeyring> keyring,
                         PassphraseLimits newKeyLimits = PassphraseLimits::moderate());
    ~EncryptedRecordStore() override;

    void open() override;
    QUuid accountID() override;
    QString sealingKeyID() override;
    QUuid ensureZone() override;
    ZoneChanges fetchChanges(const QString &token, int limit) override;
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override;
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override;
    // The bound is on the bytes opened: the sealed ones may be as many as
    // their sealing adds. An asset over it counts its records among those
    // that do not open.
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) override;
    // Bounded by the sizes the opened records give, which their sealing
    // vouches for; one over its own is not counted as skipped here.
    QList<FetchedAsset> fetchAssets(const QList<AssetReference> &assets) override;
    bool hasAsset(const QByteArray &digest) override;
    QList<bool> hasAssets(const QList<QByteArray> &digests) override;
    void putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets) override;
    QList<SyncRecord> fetchRecords(const QStringList &names) override;
    QList<SyncRecord> fetchChildren(const QString &parentName) override;
    SeenRecords locate(const QList<SeenRecord> &seen) override;
    TimerHandle subscribe(std::function<void()> onChange) override;
    void cancel() override;
    void close() override;

private:
    // Begins a call that starts a unit of work (a page, a batch): what the
    // sealer and this store learnt of assets in the calls before the last
    // is forgotten once there is much of it.
    void beginCall();
    // The opened records among `stored`; the others are skipped.
    QList<SyncRecord> openedRecords(const QList<SyncRecord> &stored);
    // Appends the opened `record` to `records`, noted as the record of each
    // of its assets.
    void appendNotingAssets(QList<SyncRecord> &records, SyncRecord record);
    void skip(const QString &name, const char *reason);

    const std::unique_ptr<RecordStore> m_inner;
    const std::shared_ptr<SyncKeyring> m_keyring;
    RecordSealer m_sealer;
    DeletionProofs m_deletions;
    PlainRecordMigration m_migration;
    SyncKeySetup m_keySetup;
    // The records handed on with each plain digest, by name, as recent
    // calls handed them on (see RecordSealer::beginCall).
    RecentHash<QByteArray, QString> m_assetRecords{RecordSealer::keptAssets};
};

} // namespace quorin
