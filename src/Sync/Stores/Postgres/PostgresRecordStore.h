#pragma once

#include "Sync/Stores/RecordStore.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace quorin {

class PostgresConnection;
class PostgresResult;

// The record store on a PostgreSQL server (libpq), for users: the zone, its
// records and their assets live in the schema "quorin", one owner per role.
//
// - open() connects with the parameters of checkSyncServerAddress, creates
//   the schema when it is missing and the role may (else refused, as for a
//   schema of a newer version), and prepares every statement. The password
//   comes only from ~/.pgpass, through libpq.
// - Row-level security keeps each role's rows to itself, and every statement
//   names `owner = current_user` as well, so that a superuser, who bypasses
//   the policies, still reaches only its own rows.
// - modify() runs in one transaction that first locks the zone's row: the
//   zone's writers take turns, so change tags are handed out in commit order
//   and without gaps. It reads what the zone holds of the call's records and
//   writes them in a few statements whatever their number, each value a
//   bound parameter; a record the call names again starts another such run,
//   which sees the writes of the one before. A record whose write the
//   server itself drops (a trigger, rule or policy of its own) is found by
//   reading back what was written; the call is then written again without
//   it and the rest of its item's changes, which get `notKept`, so that one
//   record never holds the others up. It ends with a notification on
//   the account's own channel, "quorin_changes_" and the account id's hex
//   digits, which other roles cannot read; it carries the zone and this
//   store's device id, and nothing else.
// - subscribe() listens on a second connection, read on a thread of its own
//   so that the server never waits for a busy subscriber; the subscribing
//   thread is called once for whatever came while it was busy.
//   Notifications of this store itself are ignored.
//   When that connection is lost (the server restarted), `onChange` is called
//   once more and every later call fails as unreachable until open().
// - The set-up of a server (schema, the role's account row, the zone and its
//   sweep of old assets) runs under one advisory lock, so that two computers
//   switching sync on at once take turns. A transaction the server ends for
//   a deadlock or a serialisation failure is run again at once, never
//   reported.
// - Statements time out after 60 s, lock waits after 30 s.
class PostgresRecordStore : public RecordStore {
public:
    explicit PostgresRecordStore(SyncConnectionParameters parameters,
                                 std::chrono::milliseconds connectTimeout = std::chrono::seconds(15));
    ~PostgresRecordStore() override;

    void open() override;
    QUuid accountID() override;
    // Raises the server's schema version to 2 under the set-up lock, once;
    // refused when the role may not (a server an administrator set up with
    // an older script).
    void requireSealedRecords() override;
    QUuid ensureZone() override;
    ZoneChanges fetchChanges(const QString &token, int limit) override;
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override;
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override;
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) override;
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
    class Listener;

    // The open connection, or a failure.
    PostgresConnection &connection();
    void setUpSchema(PostgresConnection &connection);
    QList<ModifyResult> modifyOnce(PostgresConnection &connection, const QList<SyncRecord> &saves,
                                   const QList<RecordID> &deletions, const QList<QByteArray> &bodies,
                                   const QList<QByteArray> &referenced);
    void prepareStatements(PostgresConnection &connection);
    QList<SyncRecord> decodableRecords(const PostgresResult &result) const;
    std::unique_ptr<PostgresConnection> takeConnection();
    QString changeChannel() const;

    const SyncConnectionParameters m_parameters;
    const std::chrono::milliseconds m_connectTimeout;
    std::mutex m_connectionMutex; // guards the two pointers against cancel()
    std::unique_ptr<PostgresConnection> m_connection;
    std::shared_ptr<Listener> m_listener;
    bool m_open = false;
    // Set by the listener when its connection is lost.
    std::shared_ptr<std::atomic<bool>> m_listenerLost = std::make_shared<std::atomic<bool>>(false);
    QString m_role;
    QUuid m_accountID;
    QUuid m_deviceID;
    // The server's schema version, as read at open().
    int m_serverVersion = 0;
};

} // namespace quorin
