#include "Sync/Exchange/AccountAndZone.h"

#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Sync/Exchange/ExchangeSession.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Metadata/SyncStartupChecks.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

void AccountAndZone::check()
{
    const QString account =
        uuidTextLower(m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().accountID(); }));
    const std::optional<QString> knownAccount = m_session.write(
        [](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::accountKey); });
    if (knownAccount && *knownAccount != account) {
        // Another server, role, or a server whose data was made anew: the
        // history stays here and goes to the new account whole.
        qCInfo(lcSync, "Sync account changed; local history kept and sent to the new account.");
        m_session.write([&](Connection &connection) {
            SyncMetadata::erase(connection);
            SyncMetadata::setState(connection, SyncMetadata::accountKey, account);
        });
        SyncStartupChecks::run(m_session.database(), true, m_session.stopRequested());
    } else if (!knownAccount) {
        m_session.write(
            [&](Connection &connection) { SyncMetadata::setState(connection, SyncMetadata::accountKey, account); });
    }
    checkSealingKey();

    const QString epoch =
        uuidTextLower(m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().ensureZone(); }));
    const std::optional<QString> knownEpoch = m_session.write(
        [](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::zoneEpochKey); });
    if (!knownEpoch)
        m_session.write(
            [&](Connection &connection) { SyncMetadata::setState(connection, SyncMetadata::zoneEpochKey, epoch); });
    else if (*knownEpoch != epoch)
        resetForZone(epoch);
}

void AccountAndZone::checkSealingKey()
{
    const QString key =
        m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().sealingKeyID(); });
    const bool left = m_session.write([&](Connection &connection) {
        return SyncMetadata::state(connection, SyncMetadata::leftSealingKeysKey)
            .value_or(QString())
            .split(u' ', Qt::SkipEmptyParts)
            .contains(key);
    });
    if (left && !key.isEmpty())
        throw RecordStoreError(RecordStoreError::Kind::refused,
                               QStringLiteral("The sync server's encryption was put back to a key this computer has "
                                              "replaced. To set the encryption up again from this computer's "
                                              "history, type a new passphrase and choose Reset Encryption…"));
    m_session.write([&](Connection &connection) {
        const QString known = SyncMetadata::state(connection, SyncMetadata::sealingKeyKey).value_or(QString());
        if (known == key)
            return;
        if (!known.isEmpty()) {
            const QString before =
                SyncMetadata::state(connection, SyncMetadata::leftSealingKeysKey).value_or(QString());
            SyncMetadata::setState(connection, SyncMetadata::leftSealingKeysKey,
                                   before.isEmpty() ? known : before + u' ' + known);
        }
        // The server's copies were sealed anew (the first key, or a reset):
        // what this computer knew of them is gone, but not which versions
        // it had nor when its rows and columns changed. Every row goes
        // again, and the merge with the copies fetched anew keeps the later
        // change of each column.
        qCInfo(lcSync, "The sync key changed; every local record is sent again under it.");
        SyncMetadata::forgetServerCopies(connection);
        SyncMetadata::setState(connection, SyncMetadata::sealingKeyKey,
                               key.isEmpty() ? std::nullopt : std::optional(key));
    });
}

void AccountAndZone::resetForZone(const QString &epoch)
{
    // The zone was made anew (a restore, an administrator's mistake, or
    // whoever runs the server): it says nothing of what the user deleted.
    // The history stays, and fills the new zone, as after a new key; its
    // tags are of the old zone.
    qCInfo(lcSync, "The sync zone was made anew on the server; the local history is kept and sent to it.");
    startOver(epoch);
}

bool AccountAndZone::startOverUnlessZoneAsSeen()
{
    const QList<SeenRecord> seen =
        m_session.write([](Connection &connection) { return SyncMetadata::lastSeen(connection); });
    if (seen.isEmpty())
        return false;
    SeenRecords now;
    try {
        now = m_session.storeCall(ExchangeActivity::fetching, [&] { return m_session.store().locate(seen); });
    } catch (const RecordStoreError &error) {
        if (error.kind() != RecordStoreError::Kind::zoneNotFound)
            throw;
        check();
        return true;
    }
    const QString epoch = uuidTextLower(now.epoch);
    const std::optional<QString> knownEpoch = m_session.write(
        [](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::zoneEpochKey); });
    if (knownEpoch && *knownEpoch != epoch) {
        resetForZone(epoch);
        return true;
    }
    qsizetype back = 0;
    for (qsizetype index = 0; index < seen.size() && index < now.records.size(); ++index) {
        const SeenRecords::Now &record = now.records[index];
        const SeenRecord &was = seen[index];
        const bool anotherVersionThere =
            record.tag == was.tag && !was.digest.isEmpty() && record.digest && *record.digest != was.digest;
        if (!record.tag || *record.tag < was.tag || (record.holderOfTag && *record.holderOfTag != was.name)
            || anotherVersionThere)
            ++back;
    }
    if (back == 0)
        return false;
    qCWarning(lcSync,
              "The sync server went back to an earlier state (restored from a backup?): %lld of the %lld changes "
              "last seen on it are no longer there as seen. The local history is kept, the server's records are "
              "fetched again from the start, and every local record is sent to it again.",
              qlonglong(back), qlonglong(seen.size()));
    startOver(epoch);
    ++m_serverWentBack;
    return true;
}

void AccountAndZone::startOver(const QString &epoch)
{
    m_session.write([&](Connection &connection) {
        SyncMetadata::forgetServerCopies(connection);
        // The new zone may hold a record known here (filled by another
        // computer): a deletion still goes to it.
        connection.execute(R"(UPDATE "sync_records" SET "offered" = 1 WHERE "changeTag" IS NOT NULL)");
        connection.execute(R"(UPDATE "sync_records" SET "changeTag" = NULL)");
        SyncMetadata::setState(connection, SyncMetadata::zoneEpochKey, epoch);
    });
}

} // namespace quorin
