#include "Sync/Exchange/SyncExchange.h"

#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Stores/ChangeToken.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

SyncExchange::SyncExchange(std::shared_ptr<DatabaseWriter> database, RecordStore &store)
    : m_session(std::move(database), store, onActivity, stopRequested)
    , m_accountAndZone(m_session)
    , m_sender(m_session)
    , m_receiver(m_session)
{}

void SyncExchange::checkAccountAndZone()
{
    m_accountAndZone.check();
}

qint64 SyncExchange::pendingCount()
{
    return m_session.database().write(SyncCapture::writeTag(),
                                      [](Connection &connection) { return SyncMetadata::pendingCount(connection); });
}

qint64 SyncExchange::setAsideCount()
{
    return m_session.database().write(SyncCapture::writeTag(), [](Connection &connection) {
        return connection.query(R"(SELECT count(*) FROM "sync_records" WHERE "setAside")")
            .first([](const Row &row) { return row.integer(0); })
            .value_or(0);
    });
}

void SyncExchange::retrySetAside()
{
    // A deletion set aside goes again as a deletion: queued as a save, it
    // would be taken for a change of a row removed since.
    m_session.write([](Connection &connection) {
        QList<std::pair<QString, PendingChange::Kind>> changes;
        for (const Row &row : connection.query(
                 R"(UPDATE "sync_records" SET "setAside" = 0 WHERE "setAside" RETURNING "name", "state")"))
            changes.append({row.text(0), row.text(1) == SyncMetadata::stateText(RecordState::deleted)
                                             ? PendingChange::Kind::deletion
                                             : PendingChange::Kind::save});
        for (const auto &[name, kind] : std::as_const(changes))
            SyncMetadata::queue(connection, name, kind);
    });
}

int SyncExchange::sendBatch(int limit)
{
    // A call that had no answer may have left copies on the server that
    // another computer has deleted since: sent again without a tag, they
    // would come back there. Fetched first, those deletions apply here.
    if (m_session.write([](Connection &connection) {
            return SyncMetadata::state(connection, SyncMetadata::replyOwedKey).has_value();
        }))
        fetchAll();
    const SendOutcome outcome = m_sender.send(limit);
    // What the results brought back: the deletions made elsewhere and the
    // server's newer copies apply as fetched ones do, and a missing zone is
    // made again.
    if (!outcome.deletedThere.isEmpty())
        m_receiver.apply({}, outcome.deletedThere, true);
    if (!outcome.serverCopies.isEmpty())
        m_receiver.apply(outcome.serverCopies, {});
    if (outcome.zoneMissing)
        checkAccountAndZone();
    return outcome.taken;
}

void SyncExchange::sendAll()
{
    if (pendingCount() == 0)
        return;
    // Saves over a server that went back would take its earlier copies for
    // the ones this computer knew.
    m_accountAndZone.startOverUnlessZoneAsSeen();
    for (;;) {
        const qint64 before = pendingCount();
        if (sendBatch() == 0)
            break;
        if (pendingCount() >= before) {
            // Nothing went out for good (every record came back to be sent
            // again); the next exchange tries again.
            if (sendBatch() == 0 || pendingCount() >= before)
                break;
        }
    }
    giveBackMetadataSpace();
}

void SyncExchange::giveBackMetadataSpace()
{
    // What the confirmed queue entries, the parked records applied and the
    // staged bytes used left free goes back to the file system, a step at a
    // time, and the log is cut back.
    qint64 given = 0;
    for (qint64 step = 1; step > 0; given += step)
        step = m_session.write([](Connection &connection) { return SyncMetadata::giveBackFreePages(connection); });
    m_session.checkStop();
    m_session.database().writeWithoutTransaction(
        [given](Connection &connection) { SyncMetadata::cutLog(connection, given > 0); });
}

bool SyncExchange::fetchPage(int limit)
{
    const QString token =
        m_session
            .write([](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::changeTokenKey); })
            .value_or(QString());
    ZoneChanges changes;
    try {
        changes = m_session.storeCall(Activity::fetching, [&] { return m_session.store().fetchChanges(token, limit); });
    } catch (const RecordStoreError &error) {
        if (error.kind() != RecordStoreError::Kind::zoneNotFound)
            throw;
        checkAccountAndZone();
        return true;
    }
    if (resetWhenZoneMadeAnew(changes.token))
        return true;
    for (const UndecodableRecord &record : std::as_const(changes.undecodable))
        qCWarning(lcSync, "Rejected the sync record %s: %s", qPrintable(record.id.name), qPrintable(record.reason));

    m_receiver.apply(changes.records, changes.deletions);
    // After the page's writes have committed: a crash before this fetches the
    // page again, and applying it again changes nothing.
    m_session.write([&](Connection &connection) {
        SyncMetadata::setState(connection, SyncMetadata::changeTokenKey, changes.token);
        SyncMetadata::noteSeen(connection, changes.seen);
    });
    return changes.moreComing;
}

bool SyncExchange::resetWhenZoneMadeAnew(const QString &token)
{
    const std::optional<ChangeToken> next = ChangeToken::parse(token);
    const std::optional<QString> knownEpoch = m_session.write(
        [](Connection &connection) { return SyncMetadata::state(connection, SyncMetadata::zoneEpochKey); });
    if (!next || !knownEpoch || uuidTextLower(next->epoch) == *knownEpoch)
        return false;
    m_accountAndZone.resetForZone(uuidTextLower(next->epoch));
    return true;
}

void SyncExchange::fetchAll()
{
    m_accountAndZone.startOverUnlessZoneAsSeen();
    while (fetchPage()) {}
    // Every deletion made so far has come.
    m_session.write(
        [](Connection &connection) { SyncMetadata::setState(connection, SyncMetadata::replyOwedKey, std::nullopt); });
    m_receiver.finishFetch();
    giveBackMetadataSpace();
}

} // namespace quorin
