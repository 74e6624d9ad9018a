#pragma once

#include "Sync/RecordKey.h"
#include "Sync/RecordStore.h"
#include "Sync/SyncKeyFile.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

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
//   deleted: the record is counted, and the call fails (to be tried again
//   later). A save meets such a server copy: it replaces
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
class EncryptedRecordStore : public RecordStore {
public:
    static const QString keyRecordName;
    static const QString keyRecordType;
    static const QString sealedKey;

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
    bool hasAsset(const QByteArray &digest) override;
    QList<SyncRecord> fetchRecords(const QStringList &names) override;
    QList<SyncRecord> fetchChildren(const QString &parentName) override;
    SeenRecords locate(const QList<SeenRecord> &seen) override;
    TimerHandle subscribe(std::function<void()> onChange) override;
    void cancel() override;
    void close() override;

private:
    struct KeyRecord;

    void establishKey();
    std::optional<KeyRecord> fetchKeyRecord();
    // Whether the zone exists and holds a record.
    bool zoneHoldsRecords();
    // Writes the key record for `key`.
    ModifyResult saveKeyRecord(const RecordKey &key, std::optional<ChangeTag> tag);
    // Refuses when the server's key record is no longer this computer's key;
    // writes it again when the zone lost it; fails when it cannot.
    void checkKeyRecord();
    // Calls `visit` with each page of the zone's changes from the start.
    void forEachPage(const std::function<void(const ZoneChanges &)> &visit);
    // The digests of the records in the clear the zone holds.
    QSet<QByteArray> plainRecordDigests();
    void sealPlainRecords(const SyncKeyFile::PlainRecords &seen);
    // Makes `deletions` again with a proof under the key: each record comes
    // back and goes in one transaction, so that no one sees it live. Returns
    // how many did not go through.
    int proveDeletions(const QList<RecordID> &deletions);
    void proveDeletionsAgain(const RecordKey &previous);

    const RecordKey &key() const;
    SyncRecord sealed(const SyncRecord &plain) const;
    // `authentic`: whether the copy is this key's own and unaltered, also
    // when its body is of a form this version does not decode.
    std::optional<SyncRecord> opened(const SyncRecord &stored, bool *authentic = nullptr);
    // The opened records among `stored`; the others are skipped.
    QList<SyncRecord> openedRecords(const QList<SyncRecord> &stored);
    // Notes the assets of `record`, opened and handed on.
    void handOn(QList<SyncRecord> &records, SyncRecord record);
    void skip(const QString &name, const char *reason);
    // What a deletion of `id` leaves on the server, and whether `proof` is it.
    QByteArray deletionProof(const RecordID &id) const;
    bool provesDeletion(const RecordID &id, const QByteArray &proof) const;
    std::optional<AssetReference> putSealedAsset(const QByteArray &bytes);

    const std::unique_ptr<RecordStore> m_inner;
    const std::shared_ptr<SyncKeyring> m_keyring;
    const PassphraseLimits m_newKeyLimits;
    std::optional<RecordKey> m_key;
    // The sealed asset of each plain digest, as learnt from this session's
    // puts and opened records.
    QHash<QByteArray, AssetReference> m_sealedAssets;
    // The records handed on with each plain digest, by name.
    QHash<QByteArray, QString> m_assetRecords;
};

} // namespace quorin
