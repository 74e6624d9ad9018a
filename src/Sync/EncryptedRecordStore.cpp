#include "Sync/EncryptedRecordStore.h"

#include "Core/DecodingError.h"
#include "Core/Logging.h"
#include "Sync/IncomingRecordCheck.h"
#include "Sync/RecordCodec.h"
#include "Sync/RecordStoreError.h"
#include "Sync/SyncKeyring.h"
#include "Sync/SyncRows.h"
#include "Sync/SyncTable.h"

#include <QSet>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;
using Status = ModifyResult::Status;

const QString saltKey = QStringLiteral("salt");
const QString checkKey = QStringLiteral("check");
const QString passesKey = QStringLiteral("passes");
const QString memoryKey = QStringLiteral("memoryBytes");

constexpr int migrationPage = 200;

RecordStoreError refused(const QString &message)
{
    return RecordStoreError(Kind::refused, message);
}

QString keyRecordMissing()
{
    return QStringLiteral("The sync server's encryption record is missing, so its records cannot be trusted. To set "
                          "the encryption up again from this computer's history, type a new passphrase and choose "
                          "Reset Encryption…");
}

QString passphraseChanged()
{
    return QStringLiteral("The sync passphrase was changed on another computer: with sync off, enter the new "
                          "passphrase in the Passphrase row.");
}

// The first byte of a sealed value of the current form: the sealing is
// bound to the record's type, name and parent. The first form (a value
// sealed by the first version that sealed records, with no such byte) was
// bound to the type and name alone; it still opens, under the parent its
// own values name, and a save seals it in the current form.
constexpr char sealedForm = 2;

void appendField(QByteArray &data, const QString &field)
{
    const QByteArray utf8 = field.toUtf8();
    const quint32 size = quint32(utf8.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        data += char((size >> shift) & 0xff);
    data += utf8;
}

// What a sealing is bound to: the form, and the record's type, name and
// parent, each with its length.
QByteArray associatedData(const SyncRecord &record)
{
    QByteArray data(1, sealedForm);
    appendField(data, record.type);
    appendField(data, record.name);
    data += char(record.parentName ? 1 : 0);
    if (record.parentName)
        appendField(data, *record.parentName);
    return data;
}

// The first byte of a deletion's proof, and what the proof is bound to: the
// deleted record's type and name. A record's sealed value never opens as a
// proof (another form byte), so a server that merely marks a record deleted
// has none to show.
constexpr char deletionForm = 3;

QByteArray deletionAssociatedData(const RecordID &id)
{
    QByteArray data(1, deletionForm);
    appendField(data, id.type);
    appendField(data, id.name);
    return data;
}

// What a record in the clear is known by before the first key: the digest
// of its identity and body, as the server hands it out.
QByteArray plainDigest(const SyncRecord &record)
{
    return SyncRows::digest(associatedData(record) + RecordCodec::encodeBody(record));
}

// Whether `proof` shows the deletion of `id` made under `key`.
bool proves(const RecordKey &key, const RecordID &id, const QByteArray &proof)
{
    return proof.startsWith(deletionForm)
           && key.open(QByteArrayView(proof).sliced(1), deletionAssociatedData(id)).has_value();
}

QByteArray plainDeletionDigest(const RecordID &deletion)
{
    return SyncRows::digest(deletionAssociatedData(deletion));
}

QByteArray firstFormAssociatedData(const SyncRecord &record)
{
    return record.type.toUtf8() + '\0' + record.name.toUtf8();
}

// The parent that `record`'s own values name: a value of the first form
// opens only under it, the parent it was sealed for (a record never changes
// its parent).
std::optional<QString> parentNamedBy(const SyncRecord &record)
{
    const SyncTable *table = SyncTable::forRecordType(record.type);
    if (!table || !table->parentColumn())
        return std::nullopt;
    const std::optional<SyncValue> key = record.value(QString(*table->parentColumn()));
    const std::optional<QString> text = key ? key->toText() : std::nullopt;
    return text ? std::optional(SyncRecord::recordName(*text, QString(*table->parentType()))) : std::nullopt;
}

SyncRecord identityOf(const SyncRecord &record)
{
    SyncRecord identity;
    identity.type = record.type;
    identity.name = record.name;
    identity.parentName = record.parentName;
    identity.changeTag = record.changeTag;
    return identity;
}

std::optional<QByteArray> bytesAt(const SyncRecord &record, const QString &key)
{
    const std::optional<SyncValue> value = record.value(key);
    return value ? value->toBytes() : std::nullopt;
}

qint64 integerAt(const SyncRecord &record, const QString &key)
{
    const std::optional<SyncValue> value = record.value(key);
    return value ? value->toInteger().value_or(0) : 0;
}

bool isSealed(const SyncRecord &record)
{
    return record.values.size() == 1 && bytesAt(record, EncryptedRecordStore::sealedKey).has_value();
}

} // namespace

const QString EncryptedRecordStore::keyRecordType = QStringLiteral("quorin_encryption");
const QString EncryptedRecordStore::keyRecordName = QStringLiteral("key:quorin_encryption");
const QString EncryptedRecordStore::sealedKey = QStringLiteral("quorin_sealed");

// The server's key record, read.
struct EncryptedRecordStore::KeyRecord {
    ChangeTag tag = 0;
    QByteArray salt;
    QByteArray check;
    PassphraseLimits limits;

    static KeyRecord from(const SyncRecord &record)
    {
        KeyRecord read;
        read.tag = record.changeTag.value_or(0);
        read.salt = bytesAt(record, saltKey).value_or(QByteArray());
        read.check = bytesAt(record, checkKey).value_or(QByteArray());
        read.limits = {quint64(integerAt(record, passesKey)), quint64(integerAt(record, memoryKey))};
        if (read.salt.size() != RecordKey::saltSize || read.check.isEmpty() || !read.limits.valid())
            throw RecordStoreError(Kind::failed,
                                   QStringLiteral("The sync server's encryption record cannot be read. Reset the "
                                                  "encryption from a computer that keeps your history."));
        return read;
    }

    bool isKey(const RecordKey &key) const { return key.salt() == salt && key.matchesCheck(check); }
};

EncryptedRecordStore::EncryptedRecordStore(std::unique_ptr<RecordStore> inner, std::shared_ptr<SyncKeyring> keyring,
                                           PassphraseLimits newKeyLimits)
    : m_inner(std::move(inner))
    , m_keyring(std::move(keyring))
    , m_newKeyLimits(newKeyLimits)
{}

EncryptedRecordStore::~EncryptedRecordStore() = default;

// ---------------------------------------------------------------- the key

void EncryptedRecordStore::open()
{
    m_inner->open();
    try {
        establishKey();
    } catch (const RecordStoreError &) {
        throw;
    } catch (const std::exception &error) {
        throw RecordStoreError(Kind::failed, QString::fromUtf8(error.what()));
    }
}

std::optional<EncryptedRecordStore::KeyRecord> EncryptedRecordStore::fetchKeyRecord()
{
    const QList<SyncRecord> found = m_inner->fetchRecords({keyRecordName});
    if (found.isEmpty())
        return std::nullopt;
    const KeyRecord read = KeyRecord::from(found.front());
    // Checked before anything is derived with them.
    if (!read.limits.acceptedFromServer(m_newKeyLimits)) {
        const PassphraseLimits most = PassphraseLimits::largestFromServer(m_newKeyLimits);
        const bool tooMuch = read.limits.passes > most.passes || read.limits.memoryBytes > most.memoryBytes;
        const PassphraseLimits bound = tooMuch ? most : PassphraseLimits::leastFromServer(m_newKeyLimits);
        const auto mebibytes = [](quint64 bytes) { return QString::number(double(bytes) / (1024 * 1024)); };
        throw refused(QStringLiteral("The sync server's encryption record asks for %1 passes over %2 MiB to make the "
                                     "key from your passphrase, %3 (%4 %5 passes over %6 MiB). Reset the encryption "
                                     "from a computer that keeps your history.")
                          .arg(read.limits.passes)
                          .arg(mebibytes(read.limits.memoryBytes),
                               tooMuch ? QStringLiteral("more than Quorin spends on it")
                                       : QStringLiteral("too little to protect it"),
                               tooMuch ? QStringLiteral("at most") : QStringLiteral("at least"))
                          .arg(bound.passes)
                          .arg(mebibytes(bound.memoryBytes)));
    }
    return read;
}

void EncryptedRecordStore::establishKey()
{
    // Twice at most: once more when another computer wrote the first key
    // record between our look and our write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<SyncKeyring::Pending> pending = m_keyring->pending();
        const std::optional<RecordKey> stored = m_keyring->storedKey();
        const std::optional<KeyRecord> server = fetchKeyRecord();
        m_keyring->noteServerKey(server.has_value());

        if (server && !(pending && pending->reset)) {
            std::optional<RecordKey> key;
            // Records from before the key that this computer, which wrote
            // the key, has still to seal: it alone knows them for genuine.
            const std::optional<SyncKeyFile::PlainRecords> plainLeft =
                stored && server->isKey(*stored) ? m_keyring->plainRecords() : std::nullopt;
            if (pending) {
                RecordKey typed = RecordKey::derive(pending->passphrase, server->salt, server->limits);
                if (!server->isKey(typed)) {
                    m_keyring->clearPending();
                    throw refused(QStringLiteral("The sync passphrase is wrong. Enter the passphrase you set on "
                                                 "your other computer."));
                }
                m_keyring->storeKey(typed, plainLeft);
                m_keyring->clearPending();
                key = std::move(typed);
            } else if (stored && server->isKey(*stored)) {
                key = stored;
            } else if (stored) {
                throw refused(passphraseChanged());
            } else {
                throw refused(QStringLiteral("Your synced records are encrypted: with sync off, enter your sync "
                                             "passphrase in the Passphrase row."));
            }
            m_inner->requireSealedRecords();
            m_key = std::move(key);
            if (plainLeft)
                sealPlainRecords(*plainLeft);
            return;
        }

        // No key record yet (a new server, or one holding plain records from
        // before), or a reset: this computer's key becomes the server's.
        const bool reset = server.has_value() || (pending && pending->reset);
        // A computer that keeps a key has seen the server's key record. If
        // the record is gone while records are left, the server's records
        // can no longer be told from ones written in the clear by someone
        // else: only the user, by a reset, sets the encryption up again.
        if (stored && !reset && zoneHoldsRecords())
            throw refused(keyRecordMissing());
        std::optional<RecordKey> key;
        // A typo here would lock every other computer out: a new key is made
        // only from a passphrase typed twice (the Sync pane sees to it, and
        // to its length).
        if (pending && !pending->typedTwice)
            throw refused(QStringLiteral("This computer sets the sync encryption up: with sync off, type the "
                                         "passphrase again in the Confirm Passphrase row."));
        if (pending)
            key = RecordKey::derive(pending->passphrase, RecordKey::randomSalt(), m_newKeyLimits);
        else if (stored)
            key = stored;
        else
            throw refused(QStringLiteral("Set a sync passphrase in the Passphrase row, with sync off: your records "
                                         "are encrypted with it before they leave this computer."));
        m_inner->requireSealedRecords();
        m_inner->ensureZone();
        // The records in the clear from before the first key, as this
        // computer sees them before it writes the key: it will seal these
        // and no other, whatever the server holds by then.
        const QSet<QByteArray> seen = reset || stored ? QSet<QByteArray>() : plainRecordDigests();
        const ModifyResult saved = saveKeyRecord(*key, server ? std::optional(server->tag) : std::nullopt);
        if (saved.status == Status::serverRecordChanged || saved.status == Status::unknownItem)
            continue;
        if (saved.status != Status::saved || !saved.changeTag)
            throw RecordStoreError(Kind::zoneNotFound, QStringLiteral("The sync zone does not exist."));
        // Records in the clear from before the first key have tags below the
        // key record's; after a reset, or on a computer that kept a key (the
        // zone was made anew), there are none that are genuine.
        const std::optional<SyncKeyFile::PlainRecords> plainLeft =
            seen.isEmpty() ? std::nullopt : std::optional(SyncKeyFile::PlainRecords{*saved.changeTag, seen});
        m_keyring->storeKey(*key, plainLeft);
        m_keyring->clearPending();
        m_key = std::move(key);
        m_sealedAssets.clear();
        if (reset) {
            qCInfo(lcSync, "Sync encryption reset: a new key; the local history is sent again under it.");
            if (stored)
                proveDeletionsAgain(*stored);
            return;
        }
        qCInfo(lcSync, "Sync encryption set up on the server.");
        if (plainLeft)
            sealPlainRecords(*plainLeft);
        return;
    }
    throw RecordStoreError(Kind::failed, QStringLiteral("Another computer set up the sync encryption at the same "
                                                        "time. Try again."));
}

bool EncryptedRecordStore::zoneHoldsRecords()
{
    try {
        // A tombstone or a record that does not decode counts as well.
        const ZoneChanges first = m_inner->fetchChanges({}, 1);
        return !first.records.isEmpty() || !first.deletions.isEmpty() || !first.undecodable.isEmpty();
    } catch (const RecordStoreError &error) {
        if (error.kind() == Kind::zoneNotFound)
            return false;
        throw;
    }
}

ModifyResult EncryptedRecordStore::saveKeyRecord(const RecordKey &key, std::optional<ChangeTag> tag)
{
    SyncRecord record;
    record.type = keyRecordType;
    record.name = keyRecordName;
    record.changeTag = tag;
    record.values.insert(saltKey, SyncValue::bytes(key.salt()));
    record.values.insert(checkKey, SyncValue::bytes(key.keyCheck()));
    record.values.insert(passesKey, SyncValue::integer(qint64(key.limits().passes)));
    record.values.insert(memoryKey, SyncValue::integer(qint64(key.limits().memoryBytes)));
    const QList<ModifyResult> results = m_inner->modify({record}, {});
    if (results.size() != 1)
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync server did not store the encryption record."));
    return results.front();
}

void EncryptedRecordStore::checkKeyRecord()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<KeyRecord> server = fetchKeyRecord();
        if (server) {
            if (server->isKey(key()))
                return;
            m_key.reset();
            throw refused(passphraseChanged());
        }
        // The rule of a start: records without the key record can no longer
        // be told from ones written by someone else. Nothing is written.
        if (zoneHoldsRecords())
            throw refused(keyRecordMissing());
        // The zone was made anew, empty: it gets this computer's key again. A
        // zone that is gone refuses the call that follows.
        const Status status = saveKeyRecord(key(), std::nullopt).status;
        if (status != Status::serverRecordChanged && status != Status::unknownItem)
            return;
    }
    throw RecordStoreError(Kind::failed, QStringLiteral("Another computer changed the sync encryption at the same "
                                                        "time. Try again."));
}

void EncryptedRecordStore::forEachPage(const std::function<void(const ZoneChanges &)> &visit)
{
    QString token;
    ZoneChanges changes;
    do {
        changes = m_inner->fetchChanges(token, migrationPage);
        visit(changes);
        token = changes.token;
    } while (changes.moreComing);
}

QSet<QByteArray> EncryptedRecordStore::plainRecordDigests()
{
    // With the deletions from before: a server could have made them as well
    // as any computer, but not since this computer looked.
    QSet<QByteArray> digests;
    try {
        forEachPage([&](const ZoneChanges &changes) {
            for (const SyncRecord &record : changes.records) {
                if (record.name != keyRecordName && !isSealed(record))
                    digests.insert(plainDigest(record));
            }
            for (const RecordID &deletion : changes.deletions) {
                if (deletion.name != keyRecordName)
                    digests.insert(plainDeletionDigest(deletion));
            }
        });
    } catch (const RecordStoreError &error) {
        if (error.kind() != Kind::zoneNotFound)
            throw;
    }
    return digests;
}

// Plain records from before the key (tags below the key record's first
// tag, and seen by this computer before it wrote the key): each is read
// once and stored again sealed, assets and all, so that the server keeps
// none in the clear. Other plain records are not genuine: they stay as they
// are and never open.
void EncryptedRecordStore::sealPlainRecords(const SyncKeyFile::PlainRecords &seen)
{
    const ChangeTag upTo = seen.upTo;
    int sealedCount = 0;
    int left = 0;
    forEachPage([&](const ZoneChanges &changes) {
        QList<SyncRecord> saves;
        for (const SyncRecord &record : changes.records) {
            if (record.name == keyRecordName || isSealed(record) || record.changeTag.value_or(upTo) >= upTo)
                continue;
            if (!seen.digests.contains(plainDigest(record))) {
                qCWarning(lcSync, "Left the plain sync record %s: this computer did not see it before the encryption.",
                          qPrintable(record.name));
                continue;
            }
            SyncRecord plain = record;
            bool complete = true;
            for (auto asset = record.assets.cbegin(); asset != record.assets.cend() && complete; ++asset) {
                const FetchedAsset bytes = m_inner->fetchAsset(asset->digest, maximumAssetSize);
                const std::optional<AssetReference> put =
                    bytes.status == FetchedAsset::Status::found && SyncRows::digest(bytes.bytes) == asset->digest
                        ? putSealedAsset(bytes.bytes)
                        : std::nullopt;
                complete = put.has_value();
            }
            if (!complete) {
                ++left;
                qCWarning(lcSync, "Left the plain sync record %s: its asset is missing.", qPrintable(record.name));
                continue;
            }
            saves.append(sealed(plain));
        }
        if (!saves.isEmpty()) {
            for (const ModifyResult &result : m_inner->modify(saves, {})) {
                if (result.status == Status::saved)
                    ++sealedCount;
                else
                    ++left;
            }
        }
        // A deletion from before, which no proof could come with, is made
        // again with one.
        QList<RecordID> deletions;
        for (const RecordID &deletion : changes.deletions) {
            if (deletion.name != keyRecordName && !provesDeletion(deletion, deletion.proof)
                && seen.digests.contains(plainDeletionDigest(deletion)))
                deletions.append(deletion);
        }
        const int notProved = proveDeletions(deletions);
        sealedCount += int(deletions.size()) - notProved;
        left += notProved;
    });
    qCInfo(lcSync, "Sealed %d plain sync records from before the encryption (%d left).", sealedCount, left);
    if (left == 0)
        m_keyring->storeKey(key());
}

int EncryptedRecordStore::proveDeletions(const QList<RecordID> &deletions)
{
    if (deletions.isEmpty())
        return 0;
    QList<SyncRecord> comeBack;
    QList<RecordID> proved;
    for (const RecordID &deletion : deletions) {
        SyncRecord record;
        record.type = deletion.type;
        record.name = deletion.name;
        comeBack.append(sealed(record));
        proved.append({deletion.type, deletion.name, deletionProof(deletion)});
    }
    const QList<ModifyResult> results = m_inner->modify(comeBack, proved);
    return int(std::count_if(results.cbegin() + comeBack.size(), results.cend(),
                             [](const ModifyResult &result) { return result.status != Status::saved; }));
}

// After a reset, the deletions proved under the key this computer had are
// proved again under the new one; no other computer could.
void EncryptedRecordStore::proveDeletionsAgain(const RecordKey &previous)
{
    int proved = 0;
    int left = 0;
    forEachPage([&](const ZoneChanges &changes) {
        QList<RecordID> deletions;
        for (const RecordID &deletion : changes.deletions) {
            if (deletion.name != keyRecordName && proves(previous, deletion, deletion.proof))
                deletions.append(deletion);
        }
        const int notProved = proveDeletions(deletions);
        proved += int(deletions.size()) - notProved;
        left += notProved;
    });
    qCInfo(lcSync, "Proved %d sync deletions again under the new key (%d left).", proved, left);
}

const RecordKey &EncryptedRecordStore::key() const
{
    if (!m_key)
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync store is not open."));
    return *m_key;
}

// ---------------------------------------------------------------- sealing

SyncRecord EncryptedRecordStore::sealed(const SyncRecord &plain) const
{
    SyncRecord record = identityOf(plain);
    record.values.insert(sealedKey,
                         SyncValue::bytes(QByteArray(1, sealedForm)
                                          + key().seal(RecordCodec::encodeBody(plain), associatedData(plain))));
    for (auto asset = plain.assets.cbegin(); asset != plain.assets.cend(); ++asset)
        record.assets.insert(asset.key(), m_sealedAssets.value(asset->digest));
    return record;
}

std::optional<SyncRecord> EncryptedRecordStore::opened(const SyncRecord &stored, bool *authentic)
{
    if (authentic)
        *authentic = false;
    if (!isSealed(stored))
        return std::nullopt;
    const QByteArray value = *bytesAt(stored, sealedKey);
    std::optional<QByteArray> body;
    if (value.startsWith(sealedForm))
        body = key().open(QByteArrayView(value).sliced(1), associatedData(stored));
    const bool firstForm = !body;
    if (firstForm)
        body = key().open(value, firstFormAssociatedData(stored));
    if (!body)
        return std::nullopt;
    SyncRecord record;
    try {
        record = RecordCodec::decode(identityOf(stored), *body);
    } catch (const DecodingError &) {
        // Sealed under this key in a form a later version writes.
        if (authentic)
            *authentic = true;
        return std::nullopt;
    }
    // Moved by the server to another parent: as if it failed to open. The
    // next save of it here seals it in the current form.
    if (firstForm && record.parentName != parentNamedBy(record))
        return std::nullopt;
    // The map of sealed assets is not sealed: one that does not match the
    // sealed values was altered on the server, as if it failed to open.
    if (record.assets.keys() != stored.assets.keys())
        return std::nullopt;
    if (authentic)
        *authentic = true;
    for (auto asset = record.assets.cbegin(); asset != record.assets.cend(); ++asset)
        m_sealedAssets.insert(asset->digest, stored.assets.value(asset.key()));
    return record;
}

QByteArray EncryptedRecordStore::deletionProof(const RecordID &id) const
{
    return QByteArray(1, deletionForm) + key().seal({}, deletionAssociatedData(id));
}

bool EncryptedRecordStore::provesDeletion(const RecordID &id, const QByteArray &proof) const
{
    return proves(key(), id, proof);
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
        if (record.name == keyRecordName)
            continue;
        if (std::optional<SyncRecord> plain = opened(record))
            handOn(records, std::move(*plain));
        else
            skip(record.name, "it does not open with this computer's key");
    }
    return records;
}

void EncryptedRecordStore::handOn(QList<SyncRecord> &records, SyncRecord record)
{
    for (const AssetReference &asset : std::as_const(record.assets))
        m_assetRecords.insert(asset.digest, record.name);
    records.append(std::move(record));
}

std::optional<AssetReference> EncryptedRecordStore::putSealedAsset(const QByteArray &bytes)
{
    const QByteArray sealedBytes = key().sealStream(bytes);
    const AssetReference reference{SyncRows::digest(sealedBytes), sealedBytes.size()};
    m_inner->putAsset(reference.digest, sealedBytes);
    m_sealedAssets.insert(SyncRows::digest(bytes), reference);
    return reference;
}

// ---------------------------------------------------------------- the store

QUuid EncryptedRecordStore::accountID()
{
    return m_inner->accountID();
}

QString EncryptedRecordStore::sealingKeyID()
{
    return QString::fromLatin1(key().salt().toHex());
}

QUuid EncryptedRecordStore::ensureZone()
{
    const QUuid epoch = m_inner->ensureZone();
    checkKeyRecord();
    return epoch;
}

ZoneChanges EncryptedRecordStore::fetchChanges(const QString &token, int limit)
{
    ZoneChanges changes = m_inner->fetchChanges(token, limit);
    ZoneChanges result;
    result.token = changes.token;
    result.moreComing = changes.moreComing;
    result.undecodable = changes.undecodable;
    // Not even transferred (too large), or not decoded: records that do not
    // open either. The exchange logs them by name.
    for (const UndecodableRecord &record : std::as_const(changes.undecodable))
        m_keyring->recordSkipped(record.id.name);
    // A changed key record comes first: nothing of the page is handed on
    // under a key the server no longer has.
    for (const SyncRecord &record : std::as_const(changes.records)) {
        if (record.name == keyRecordName && !KeyRecord::from(record).isKey(key()))
            checkKeyRecord();
    }
    // So does a deleted one: it refuses while the zone holds records.
    for (const RecordID &deletion : std::as_const(changes.deletions)) {
        if (deletion.name == keyRecordName)
            checkKeyRecord();
    }
    for (const SyncRecord &record : std::as_const(changes.records)) {
        if (record.name == keyRecordName)
            continue;
        if (std::optional<SyncRecord> plain = opened(record)) {
            handOn(result.records, std::move(*plain));
        } else {
            // The exchange logs it by name.
            m_keyring->recordSkipped(record.name);
            result.undecodable.append({record.id(), QStringLiteral("it does not open with this computer's key")});
        }
    }
    for (const RecordID &deletion : std::as_const(changes.deletions)) {
        if (deletion.name == keyRecordName)
            continue;
        if (provesDeletion(deletion, deletion.proof)) {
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
    checkKeyRecord();
    // A save whose asset this session has not put goes back to have it put.
    QList<SyncRecord> sealedSaves;
    QList<qsizetype> sent; // the index in `saves` of each sealed save
    for (qsizetype i = 0; i < saves.size(); ++i) {
        const QList<QByteArray> digests = saves[i].assetDigests();
        if (std::all_of(digests.cbegin(), digests.cend(),
                        [&](const QByteArray &digest) { return m_sealedAssets.contains(digest); })) {
            sealedSaves.append(sealed(saves[i]));
            sent.append(i);
        }
    }
    // Each deletion leaves the proof that it comes from a holder of the key.
    QList<RecordID> provedDeletions;
    for (const RecordID &deletion : deletions)
        provedDeletions.append({deletion.type, deletion.name, deletionProof(deletion)});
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
            && !provesDeletion(saves[i].id(), result.tombstoneProof.value_or(QByteArray()))) {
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
            if (std::optional<SyncRecord> plain = opened(*result.serverRecord, &authentic)) {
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
        checkKeyRecord();
        const QList<ModifyResult> again = m_inner->modify(overwrites, {});
        for (qsizetype i = 0; i < again.size() && i < overwritten.size(); ++i) {
            ModifyResult result = again[i];
            // Changed again meanwhile, and unreadable: the save stays queued.
            if (result.serverRecord)
                result.serverRecord = opened(*result.serverRecord);
            // "Unknown item" again is a deletion only with a proof that
            // opens; otherwise nothing is deleted, and the call fails.
            if (result.status == Status::unknownItem
                && !provesDeletion(overwrites[i].id(), result.tombstoneProof.value_or(QByteArray()))) {
                skip(result.name, "the server does not keep it, and shows no deletion from a computer with this "
                                  "computer's key");
                throw RecordStoreError(Kind::failed,
                                       QStringLiteral("The sync server does not keep the record %1.").arg(result.name));
            }
            results[overwritten[i]] = result;
        }
    }
    return results;
}

void EncryptedRecordStore::putAsset(const QByteArray &digest, const QByteArray &bytes)
{
    checkAssetDigest(digest, bytes);
    putSealedAsset(bytes);
}

FetchedAsset EncryptedRecordStore::fetchAsset(const QByteArray &digest, qint64 maximumSize)
{
    const auto found = m_sealedAssets.constFind(digest);
    if (found == m_sealedAssets.cend())
        return {};
    FetchedAsset fetched = m_inner->fetchAsset(found->digest, RecordKey::sealedStreamSize(maximumSize));
    if (fetched.status == FetchedAsset::Status::tooLarge) {
        if (const auto record = m_assetRecords.constFind(digest); record != m_assetRecords.cend())
            m_keyring->recordSkipped(*record);
        return fetched;
    }
    if (fetched.status != FetchedAsset::Status::found)
        return fetched;
    std::optional<QByteArray> plain = key().openStream(fetched.bytes);
    fetched.bytes.clear();
    if (!plain)
        return {}; // altered: as if missing
    fetched.size = plain->size();
    fetched.bytes = std::move(*plain);
    return fetched;
}

bool EncryptedRecordStore::hasAsset(const QByteArray &digest)
{
    const auto found = m_sealedAssets.constFind(digest);
    return found != m_sealedAssets.cend() && m_inner->hasAsset(found->digest);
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

} // namespace quorin
