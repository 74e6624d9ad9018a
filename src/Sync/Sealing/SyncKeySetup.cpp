#include "Sync/Sealing/SyncKeySetup.h"

#include "Core/Logging.h"
#include "Sync/Sealing/DeletionProofs.h"
#include "Sync/Sealing/PlainRecordMigration.h"
#include "Sync/Sealing/RecordSealer.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/RecordStoreError.h"

#include <QSet>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;
using Status = ModifyResult::Status;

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

} // namespace

SyncKeySetup::SyncKeySetup(RecordStore &inner, SyncKeyring &keyring, PassphraseLimits newKeyLimits,
                           RecordSealer &sealer, PlainRecordMigration &migration, DeletionProofs &deletions)
    : m_inner(inner)
    , m_keyring(keyring)
    , m_newKeyLimits(newKeyLimits)
    , m_sealer(sealer)
    , m_migration(migration)
    , m_deletions(deletions)
{}

std::optional<KeyRecord> SyncKeySetup::fetchKeyRecord()
{
    const QList<SyncRecord> found = m_inner.fetchRecords({KeyRecord::name});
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

void SyncKeySetup::establishKey()
{
    // Twice at most: once more when another computer wrote the first key
    // record between our look and our write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<SyncKeyring::Pending> pending = m_keyring.pending();
        const std::optional<RecordKey> stored = m_keyring.storedKey();
        const std::optional<KeyRecord> server = fetchKeyRecord();
        m_keyring.noteServerKey(server.has_value());

        if (server && !(pending && pending->reset)) {
            std::optional<RecordKey> key;
            // Records from before the key that this computer, which wrote
            // the key, has still to seal: it alone knows them for genuine.
            const std::optional<SyncKeyFile::PlainRecords> plainLeft =
                stored && server->isKey(*stored) ? m_keyring.plainRecords() : std::nullopt;
            if (pending) {
                RecordKey typed = RecordKey::derive(pending->passphrase, server->salt, server->limits);
                if (!server->isKey(typed)) {
                    m_keyring.clearPending();
                    throw refused(QStringLiteral("The sync passphrase is wrong. Enter the passphrase you set on "
                                                 "your other computer."));
                }
                m_keyring.storeKey(typed, plainLeft);
                m_keyring.clearPending();
                key = std::move(typed);
            } else if (stored && server->isKey(*stored)) {
                key = stored;
            } else if (stored) {
                throw refused(passphraseChanged());
            } else {
                throw refused(QStringLiteral("Your synced records are encrypted: with sync off, enter your sync "
                                             "passphrase in the Passphrase row."));
            }
            m_inner.requireSealedRecords();
            m_sealer.useKey(std::move(*key));
            if (plainLeft)
                m_migration.sealPlainRecords(*plainLeft);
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
        m_inner.requireSealedRecords();
        m_inner.ensureZone();
        // The records in the clear from before the first key, as this
        // computer sees them before it writes the key: it will seal these
        // and no other, whatever the server holds by then.
        const QSet<QByteArray> seen = reset || stored ? QSet<QByteArray>() : m_migration.plainRecordDigests();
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
        m_keyring.storeKey(*key, plainLeft);
        m_keyring.clearPending();
        m_sealer.useKey(std::move(*key));
        m_sealer.forgetAssets();
        if (reset) {
            qCInfo(lcSync, "Sync encryption reset: a new key; the local history is sent again under it.");
            if (stored)
                m_deletions.proveAgainUnderNewKey(*stored);
            return;
        }
        qCInfo(lcSync, "Sync encryption set up on the server.");
        if (plainLeft)
            m_migration.sealPlainRecords(*plainLeft);
        return;
    }
    throw RecordStoreError(Kind::failed, QStringLiteral("Another computer set up the sync encryption at the same "
                                                        "time. Try again."));
}

bool SyncKeySetup::zoneHoldsRecords()
{
    try {
        // A tombstone or a record that does not decode counts as well.
        const ZoneChanges first = m_inner.fetchChanges({}, 1);
        return !first.records.isEmpty() || !first.deletions.isEmpty() || !first.undecodable.isEmpty();
    } catch (const RecordStoreError &error) {
        if (error.kind() == Kind::zoneNotFound)
            return false;
        throw;
    }
}

ModifyResult SyncKeySetup::saveKeyRecord(const RecordKey &key, std::optional<ChangeTag> tag)
{
    const QList<ModifyResult> results = m_inner.modify({KeyRecord::recordOf(key, tag)}, {});
    if (results.size() != 1)
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync server did not store the encryption record."));
    return results.front();
}

void SyncKeySetup::checkKeyRecord()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<KeyRecord> server = fetchKeyRecord();
        if (server) {
            if (server->isKey(m_sealer.key()))
                return;
            m_sealer.forgetKey();
            throw refused(passphraseChanged());
        }
        // The rule of a start: records without the key record can no longer
        // be told from ones written by someone else. Nothing is written.
        if (zoneHoldsRecords())
            throw refused(keyRecordMissing());
        // The zone was made anew, empty: it gets this computer's key again. A
        // zone that is gone refuses the call that follows.
        const Status status = saveKeyRecord(m_sealer.key(), std::nullopt).status;
        if (status != Status::serverRecordChanged && status != Status::unknownItem)
            return;
    }
    throw RecordStoreError(Kind::failed, QStringLiteral("Another computer changed the sync encryption at the same "
                                                        "time. Try again."));
}

} // namespace quorin
