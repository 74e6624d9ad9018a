#include "Sync/Stores/Postgres/PostgresRecordStore.h"

#include "Core/Logging.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/Postgres/PostgresTestCluster.h"
#include "Sync/Stores/Postgres/ServerScript.h"
#include "Sync/Stores/RecordStoreContract.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quorin::testing {
namespace {

using Kind = RecordStoreError::Kind;

QString newPassword()
{
    return QStringLiteral("pw-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
}

std::unique_ptr<PostgresRecordStore> storeFor(SyncConnectionParameters parameters)
{
    return std::make_unique<PostgresRecordStore>(std::move(parameters));
}

// The failure of opening `store`, or none.
std::optional<RecordStoreError> openingFailure(RecordStore &store)
{
    try {
        store.open();
    } catch (const RecordStoreError &error) {
        return error;
    }
    return std::nullopt;
}

struct PostgresHarness {
    static constexpr bool remakesRecordsGoneWithoutADeletion = false;

    std::unique_ptr<PostgresTestCluster> cluster;
    QString password = newPassword();
    QString role;
    QString database;
    PGconn *blocker = nullptr;

    void setUp()
    {
        QUORIN_REQUIRE_TEST_CLUSTER();
        cluster = std::make_unique<PostgresTestCluster>();
        role = cluster->createRole(password);
        database = cluster->createDatabase(role);
    }

    std::unique_ptr<RecordStore> makeStore()
    {
        return storeFor(
            PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password));
    }

    void deleteZone()
    {
        cluster->run(database, QStringLiteral("DELETE FROM quorin.zone WHERE owner = '%1'").arg(role));
    }

    // Another session holds the zone's row, so that the next modify waits for
    // its lock.
    void blockModify()
    {
        blocker = cluster->connect(database);
        PQclear(PQexec(blocker, "BEGIN"));
        PQclear(PQexec(
            blocker,
            QStringLiteral("SELECT FROM quorin.zone WHERE owner = '%1' FOR UPDATE").arg(role).toUtf8().constData()));
    }

    void waitUntilModifyBlocked()
    {
        const QString waiting = QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                               "WHERE usename = '%1' AND wait_event_type = 'Lock'")
                                    .arg(role);
        for (int attempt = 0; attempt < 6000 && cluster->run(database, waiting) != u"1"; ++attempt)
            QThread::msleep(10);
    }

    void unblockModify() { PQclear(PQexec(blocker, "ROLLBACK")); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Postgres, RecordStoreContract, ::testing::Types<PostgresHarness>);

class PostgresRecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORIN_REQUIRE_TEST_CLUSTER();
        cluster = std::make_unique<PostgresTestCluster>();
    }

    // A database set up by its owner with the administrator's script, and
    // `members` plain members of the group role, each with its password.
    struct Server {
        QString database;
        QString administrator;
        QString administratorPassword;
        QList<std::pair<QString, QString>> members;
    };
    Server setUpWithScript(int members)
    {
        Server server;
        server.administratorPassword = newPassword();
        server.administrator = cluster->createRole(server.administratorPassword, QStringLiteral("CREATEROLE"));
        server.database = cluster->createDatabase(server.administrator);
        for (int run = 0; run < 2; ++run) // a second run changes nothing
            cluster->run(
                server.database,
                QStringLiteral("SET ROLE %1; %2").arg(server.administrator, QString::fromUtf8(ServerScript::text())));
        for (int i = 0; i < members; ++i) {
            const QString password = newPassword();
            const QString member = cluster->createRole(password);
            cluster->run(server.database, QStringLiteral("GRANT quorin_sync_users TO %1").arg(member));
            server.members.append({member, password});
        }
        return server;
    }

    std::unique_ptr<PostgresRecordStore> openAs(const QString &role, const QString &password, const QString &database)
    {
        auto store =
            storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password));
        store->open();
        store->ensureZone();
        return store;
    }

    std::unique_ptr<PostgresTestCluster> cluster;
};

TEST_F(PostgresRecordStoreTest, ARoleWithTheRightsCreatesTheSchemaOnFirstOpen)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    openAs(role, password, database);
    EXPECT_EQ(cluster->run(database, QStringLiteral("SELECT max(version) FROM quorin.schema_version")), u"2");
    EXPECT_EQ(
        cluster->run(database, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = "
                                              "'quorin'::regnamespace AND relrowsecurity AND relforcerowsecurity")),
        u"4");
    // Opening again finds what the first open made.
    openAs(role, password, database);

    // A schema from a newer Quorin is refused.
    cluster->run(database, QStringLiteral("UPDATE quorin.schema_version SET version = 3"));
    auto store =
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password));
    const auto failure = openingFailure(*store);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::refused);
    EXPECT_EQ(failure->message(), u"The sync server was set up by a newer version of Quorin.");
}

// A server that an older Quorin set up, with records in the clear: the first
// key raises its version, which older versions refuse as they refuse any
// newer server, so that none of them writes in the clear beside sealed
// records or fails on them.
TEST_F(PostgresRecordStoreTest, TheFirstKeyMakesOlderVersionsRefuseTheServer)
{
    const auto olderVersionRefuses = [&](const QString &database) {
        // An older version's own test, at its start.
        return cluster->run(database, QStringLiteral("SELECT max(version) > 1 FROM quorin.schema_version")) == u"t";
    };
    const auto asAnOlderVersionLeftIt = [&](const QString &database) {
        cluster->run(database, QStringLiteral("DELETE FROM quorin.schema_version; "
                                              "INSERT INTO quorin.schema_version (version) VALUES (1)"));
    };
    QTemporaryDir keys;
    const auto sealingStore = [&](const QString &role, const QString &password, const QString &database) {
        auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(keys.filePath(role)));
        keyring->setPassphrase(QStringLiteral("correct horse"), true);
        return std::make_unique<EncryptedRecordStore>(
            storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password)),
            keyring, PassphraseLimits{1, 8192});
    };

    // The role that made the schema raises the version itself.
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    saveNew(*openAs(role, password, database), itemRecord(QStringLiteral("from before")));
    asAnOlderVersionLeftIt(database);
    ASSERT_FALSE(olderVersionRefuses(database));
    const auto sealing = sealingStore(role, password, database);
    sealing->open();
    EXPECT_TRUE(olderVersionRefuses(database));
    EXPECT_EQ(sealing->fetchChanges({}, 10).records.size(), 1) << "the record from before, sealed";
    EXPECT_EQ(openingFailure(*storeFor(
                  PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password))),
              std::nullopt);

    // A member of a server an administrator set up with an older script may
    // not: it is refused before it writes a key, until the administrator
    // runs this version's script, which raises the version.
    const Server server = setUpWithScript(1);
    const auto [member, memberPassword] = server.members[0];
    asAnOlderVersionLeftIt(server.database);
    const auto refusal = openingFailure(*sealingStore(member, memberPassword, server.database));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), Kind::refused);
    EXPECT_TRUE(refusal->message().contains(u"Ask the server's administrator to run quorin-sync-server.sql"))
        << refusal->message().toStdString();
    EXPECT_FALSE(olderVersionRefuses(server.database));
    EXPECT_EQ(cluster->run(server.database, QStringLiteral("SELECT count(*) FROM quorin.record")), u"0");
    cluster->run(server.database,
                 QStringLiteral("SET ROLE %1; %2").arg(server.administrator, QString::fromUtf8(ServerScript::text())));
    EXPECT_TRUE(olderVersionRefuses(server.database));
    EXPECT_EQ(openingFailure(*sealingStore(member, memberPassword, server.database)), std::nullopt);
}

// Computers with the same passphrase on `role`'s records: their keys in
// `keys`, one file per computer.
std::unique_ptr<EncryptedRecordStore> sealingComputer(const QTemporaryDir &keys, const QString &computer,
                                                      const QString &role, const QString &password,
                                                      const QString &database)
{
    auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(keys.filePath(computer)));
    keyring->setPassphrase(QStringLiteral("correct horse"), true);
    return std::make_unique<EncryptedRecordStore>(
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password)),
        keyring, PassphraseLimits{1, 8192});
}

// A role with its database, and a computer with the key that made the zone.
struct KeyedServer {
    QString password = newPassword();
    QString role;
    QString database;
    QTemporaryDir keys;
    std::unique_ptr<EncryptedRecordStore> a;

    explicit KeyedServer(PostgresTestCluster &cluster)
        : role(cluster.createRole(password))
        , database(cluster.createDatabase(role))
        , a(sealingComputer(keys, QStringLiteral("a"), role, password, database))
    {
        a->open();
        a->ensureZone();
    }
};

// Whoever runs the server marks a record deleted under a new tag, changing
// nothing else: no computer with the key takes it for a deletion, and the
// next edit of the record makes it again. A computer's deletion goes through.
TEST_F(PostgresRecordStoreTest, ARecordMarkedDeletedByHandIsNoDeletion)
{
    KeyedServer server(*cluster);
    const auto &[password, role, database, keys, a] = server;
    const SyncRecord marked = itemRecord(QStringLiteral("marked deleted"));
    const SyncRecord deleted = itemRecord(QStringLiteral("deleted by a computer"));
    const ChangeTag markedTag = saveNew(*a, marked);
    saveNew(*a, deleted);
    const auto b = sealingComputer(keys, QStringLiteral("b"), role, password, database);
    b->open();
    const QString token = b->fetchChanges({}, 10).token;

    cluster->run(database, QStringLiteral("UPDATE quorin.zone SET last_seq = last_seq + 1; "
                                          "UPDATE quorin.record SET deleted = true, change_tag = "
                                          "(SELECT last_seq FROM quorin.zone) WHERE name = '%1'")
                               .arg(marked.name));
    savedTag(a->modify({}, {deleted.id()}).value(0));

    const ZoneChanges changes = b->fetchChanges(token, 10);
    EXPECT_EQ(changes.deletions, QList<RecordID>{deleted.id()});
    ASSERT_EQ(changes.undecodable.size(), 1);
    EXPECT_EQ(changes.undecodable.front().id.name, marked.name);

    const QList<ModifyResult> edited =
        a->modify({withTag(retitled(marked, QStringLiteral("marked, then edited")), markedTag)}, {});
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.front().status, ModifyResult::Status::saved);
    const QList<SyncRecord> again = b->fetchRecords({marked.name});
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.front().value(QStringLiteral("title")), SyncValue::text(QStringLiteral("marked, then edited")));
}

// The computer that sets the key up on a server with records in the clear
// stops before it has sealed them (the server ends the transaction). The
// server then adds a record in the clear with a tag below the key record's:
// the computer seals the records it saw before the key, never that one.
TEST_F(PostgresRecordStoreTest, ARecordAddedInTheClearBelowTheKeyRecordsTagIsNeverSealed)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto plain = openAs(role, password, database);
    saveNew(*plain, itemRecord(QStringLiteral("one from before")));
    saveNew(*plain, itemRecord(QStringLiteral("two from before")));
    plain->close();

    cluster->run(database, QStringLiteral("CREATE FUNCTION public.end_sealing() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN RAISE EXCEPTION 'ended by the server'; END $$; "
                                          "CREATE TRIGGER end_sealing BEFORE UPDATE ON quorin.record FOR EACH ROW "
                                          "WHEN (OLD.name <> '%1') EXECUTE FUNCTION public.end_sealing()")
                               .arg(EncryptedRecordStore::keyRecordName));
    QTemporaryDir keys;
    ASSERT_TRUE(openingFailure(*sealingComputer(keys, QStringLiteral("a"), role, password, database)));
    const QString keyTag =
        cluster->run(database, QStringLiteral("SELECT change_tag FROM quorin.record WHERE name = '%1'")
                                   .arg(EncryptedRecordStore::keyRecordName));
    ASSERT_EQ(keyTag, u"3");

    const SyncRecord injected = itemRecord(QStringLiteral("INJECTED-BY-SERVER"));
    cluster->run(database, QStringLiteral("DROP TRIGGER end_sealing ON quorin.record; "
                                          "INSERT INTO quorin.record (owner, zone, name, type, change_tag, body) "
                                          "VALUES ('%1', '%2', '%3', 'clipboardItems', 1, '\\x%4')")
                               .arg(role, QString::fromLatin1(SyncConstants::zoneName), injected.name,
                                    QString::fromLatin1(RecordStore::storedBody(injected).toHex())));

    for (const QString &computer : {QStringLiteral("a"), QStringLiteral("b")}) {
        SCOPED_TRACE(computer.toStdString());
        const auto store = sealingComputer(keys, computer, role, password, database);
        store->open();
        const ZoneChanges changes = store->fetchChanges({}, 10);
        QStringList titles;
        for (const SyncRecord &record : changes.records)
            titles << record.value(QStringLiteral("title"))->toText().value_or(QString());
        titles.sort();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("one from before"), QStringLiteral("two from before")}));
        ASSERT_EQ(changes.undecodable.size(), 1);
        EXPECT_EQ(changes.undecodable.front().id.name, injected.name);
    }
}

TEST_F(PostgresRecordStoreTest, ARoleWithoutTheRightsIsToldToAskTheAdministrator)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(QStringLiteral("postgres"));
    auto store =
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password));
    const auto failure = openingFailure(*store);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::refused);
    EXPECT_EQ(failure->message(), u"The sync server has no Quorin tables, and this user may not create them. Ask the "
                                  u"server's administrator to run quorin-sync-server.sql.");
    EXPECT_EQ(cluster->run(database, QStringLiteral("SELECT to_regclass('quorin.record') IS NULL")), u"t");

    // The administrator's script makes it work, for a plain member of the group.
    cluster->run(database, QString::fromUtf8(ServerScript::text()));
    cluster->run(database, QStringLiteral("GRANT quorin_sync_users TO %1").arg(role));
    const auto member = openAs(role, password, database);
    saveNew(*member, itemRecord(QStringLiteral("works")));
    EXPECT_EQ(member->fetchChanges({}, 10).records.size(), 1);
}

TEST_F(PostgresRecordStoreTest, EachRoleReachesOnlyItsOwnRows)
{
    const Server server = setUpWithScript(2);
    const auto [alice, alicePassword] = server.members[0];
    const auto [bob, bobPassword] = server.members[1];
    const auto aliceStore = openAs(alice, alicePassword, server.database);
    const SyncRecord record = itemRecord(QStringLiteral("alice's"));
    const QByteArray bytes("alice's bytes");
    aliceStore->putAsset(digestOf(bytes), bytes);
    saveNew(*aliceStore, record);

    // Bob's store, the tables' owner's and the superuser's see none of it.
    const auto bobStore = openAs(bob, bobPassword, server.database);
    const auto ownerStore = openAs(server.administrator, server.administratorPassword, server.database);
    auto superuserStore =
        storeFor(checkSyncServerAddress(PostgresTestCluster::socketAddress(QStringLiteral("postgres"), server.database))
                     .parameters.value());
    superuserStore->open();
    superuserStore->ensureZone();
    for (RecordStore *store : {static_cast<RecordStore *>(bobStore.get()), static_cast<RecordStore *>(ownerStore.get()),
                               static_cast<RecordStore *>(superuserStore.get())}) {
        EXPECT_NE(store->accountID(), aliceStore->accountID());
        const ZoneChanges changes = store->fetchChanges({}, 100);
        EXPECT_TRUE(changes.records.isEmpty() && changes.deletions.isEmpty());
        EXPECT_TRUE(store->fetchRecords({record.name}).isEmpty());
        EXPECT_FALSE(store->hasAsset(digestOf(bytes)));
        // Deleting by name leaves no tombstone over Alice's record.
        store->modify({}, {record.id()});
    }
    EXPECT_EQ(aliceStore->fetchRecords({record.name}).size(), 1);

    // Bob's own SQL, and the owner's, change nothing of Alice's, and cannot
    // write rows in her name.
    for (const QString &role : {bob, server.administrator}) {
        SCOPED_TRACE(role.toStdString());
        const QString as = QStringLiteral("SET ROLE %1; ").arg(role);
        EXPECT_EQ(cluster->run(server.database, as + QStringLiteral("SELECT count(*) FROM quorin.record")), u"0");
        EXPECT_EQ(cluster->run(server.database,
                               as
                                   + QStringLiteral("WITH changed AS (UPDATE quorin.record SET deleted = true "
                                                    "RETURNING 1) SELECT count(*) FROM changed")),
                  u"0");
        EXPECT_EQ(cluster->run(server.database, as
                                                    + QStringLiteral("WITH gone AS (DELETE FROM quorin.asset "
                                                                     "RETURNING 1) SELECT count(*) FROM gone")),
                  u"0");
        EXPECT_EQ(cluster->runFailing(
                      server.database,
                      as + QStringLiteral("INSERT INTO quorin.zone (owner, name) VALUES ('%1', 'x')").arg(alice)),
                  u"42501");
    }
    EXPECT_EQ(aliceStore->fetchChanges({}, 100).records.size(), 1);
    EXPECT_TRUE(aliceStore->hasAsset(digestOf(bytes)));
}

TEST_F(PostgresRecordStoreTest, ChangeNotificationsReachOnlyTheAccountsOwnDevices)
{
    const Server server = setUpWithScript(2);
    const auto [alice, alicePassword] = server.members[0];
    const auto [bob, bobPassword] = server.members[1];
    const auto aliceStore = openAs(alice, alicePassword, server.database);
    const auto aliceOtherComputer = openAs(alice, alicePassword, server.database);
    std::atomic<int> heard = 0;
    const TimerHandle subscription = aliceOtherComputer->subscribe([&heard] { ++heard; });

    // Bob's session listens where every role's notifications once went.
    PGconn *bobSession = cluster->connect(server.database);
    PQclear(PQexec(bobSession, QStringLiteral("SET ROLE %1; LISTEN quorin_changes").arg(bob).toUtf8().constData()));

    saveNew(*aliceStore, itemRecord(QStringLiteral("alice's")));
    ASSERT_TRUE(QTest::qWaitFor([&heard] { return heard.load() > 0; }, 60'000));
    PQclear(PQexec(bobSession, "SELECT 1"));
    ASSERT_EQ(PQconsumeInput(bobSession), 1);
    PGnotify *leaked = PQnotifies(bobSession);
    EXPECT_EQ(leaked, nullptr) << leaked->extra;
    PQfreemem(leaked);
}

// The thread that subscribed is busy (the sync thread applying a long page)
// while others change the zone again and again. The server's session that
// sends the notifications must not wait for this computer: while it waits to
// write them, it answers none of the server's signals, and a statement that
// waits for every session (a DROP DATABASE of any other database) waits with
// it. Every change still wakes the subscriber once it is free, and a change
// after that wakes it again.
TEST_F(PostgresRecordStoreTest, ASubscriberBusyElsewhereNeverHoldsUpTheServer)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const QString other = cluster->createDatabase(role);
    const auto store = openAs(role, password, database);
    const auto otherComputer = openAs(role, password, database);
    std::atomic<int> heard = 0;
    const TimerHandle subscription = store->subscribe([&heard] { ++heard; });
    const QString channel = QStringLiteral("quorin_changes_") + store->accountID().toString(QUuid::Id128);
    PGconn *server = cluster->connect(database);
    const auto value = [](PGconn *connection, const QString &sql) {
        PGresult *result = PQexec(connection, sql.toUtf8().constData());
        EXPECT_TRUE(PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK)
            << sql.toStdString() << ": " << PQresultErrorMessage(result);
        const QString first = PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
        PQclear(result);
        return first;
    };

    // From here this thread runs no event loop until the DROP is done: it is
    // the busy subscriber. Tens of megabytes of notifications, more than a
    // socket's buffers hold.
    value(server, QStringLiteral("SELECT count(pg_notify('%1', json_build_object('zone', 'history', 'device', "
                                 "'elsewhere', 'padding', repeat('x', 7000) || g)::text)) "
                                 "FROM generate_series(1, 6000) g")
                      .arg(channel));
    // The server's queue empties once every listener has read them all (the
    // attempts bound a hang only).
    QString queued;
    for (int attempt = 0; attempt < 3000 && queued != u"0"; ++attempt) {
        if (attempt > 0)
            QThread::msleep(10);
        queued = value(server, QStringLiteral("SELECT pg_notification_queue_usage()"));
    }
    EXPECT_EQ(queued, u"0");
    PGconn *dropping = cluster->connect(QStringLiteral("postgres"));
    value(dropping, QStringLiteral("SET statement_timeout = '60s'")); // a hang guard as well
    value(dropping, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(other));
    EXPECT_EQ(heard.load(), 0) << "called on another thread than the one that subscribed";

    ASSERT_TRUE(QTest::qWaitFor([&heard] { return heard.load() > 0; }, 60'000));
    const int before = heard.load();
    saveNew(*otherComputer, itemRecord(QStringLiteral("after the burst")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.load() > before; }, 60'000));
}

TEST_F(PostgresRecordStoreTest, ConcurrentWritersGetEveryTagOnceInCommitOrder)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto reader = openAs(role, password, database);
    constexpr int batches = 30;

    std::atomic<int> writersLeft = 2;
    const auto write = [&](int writer) {
        const auto store = openAs(role, password, database);
        for (int batch = 0; batch < batches; ++batch) {
            QList<SyncRecord> records;
            for (int i = 0; i <= batch % 3; ++i)
                records.append(itemRecord(QStringLiteral("writer %1 batch %2").arg(writer).arg(batch)));
            for (const ModifyResult &result : store->modify(records, {}))
                EXPECT_EQ(result.status, ModifyResult::Status::saved);
        }
        --writersLeft;
    };
    std::thread first(write, 1);
    std::thread second(write, 2);

    // A reader fetching while they write never misses a committed record.
    QSet<QString> seen;
    QString token;
    const auto fetchSince = [&] {
        for (ZoneChanges changes = reader->fetchChanges(token, 5);; changes = reader->fetchChanges(token, 5)) {
            for (const SyncRecord &record : changes.records) {
                EXPECT_FALSE(seen.contains(record.name));
                seen.insert(record.name);
            }
            token = changes.token;
            if (!changes.moreComing)
                break;
        }
    };
    while (writersLeft > 0)
        fetchSince();
    first.join();
    second.join();
    fetchSince();

    const int total = 2 * (batches / 3) * (1 + 2 + 3);
    EXPECT_EQ(seen.size(), total);
    QList<ChangeTag> tags;
    for (const SyncRecord &record : reader->fetchChanges({}, 1000).records)
        tags.append(*record.changeTag);
    ASSERT_EQ(tags.size(), total);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(tags[i], i + 1);
}

TEST_F(PostgresRecordStoreTest, ASaveThatTheServerEndsForADeadlockIsSentAgainAtOnce)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto store = openAs(role, password, database);
    SyncRecord record = itemRecord(QStringLiteral("contended"));
    record.changeTag = saveNew(*store, record);

    // Another session holds the record and then wants the zone, which the
    // save holds while it waits for the record: a deadlock, which the
    // server breaks by ending the save's transaction (the other session
    // waits longer before it looks).
    PGconn *other = cluster->connect(database);
    PQclear(PQexec(other, "SET deadlock_timeout = '60s'"));
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, QStringLiteral("SELECT FROM quorin.record WHERE name = '%1' FOR UPDATE")
                              .arg(record.name)
                              .toUtf8()
                              .constData()));
    std::optional<ModifyResult> result;
    std::optional<QString> failure;
    const LogCapture log(lcSync());
    std::thread save([&] {
        try {
            result = store->modify({record}, {}).value(0);
        } catch (const RecordStoreError &error) {
            failure = error.message();
        }
    });
    const QString waiting = QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                           "WHERE usename = '%1' AND wait_event_type = 'Lock'")
                                .arg(role);
    for (int attempt = 0; attempt < 6000 && cluster->run(database, waiting) != u"1"; ++attempt)
        QThread::msleep(10);
    PQclear(PQexec(
        other, QStringLiteral("SELECT FROM quorin.zone WHERE owner = '%1' FOR UPDATE").arg(role).toUtf8().constData()));
    PQclear(PQexec(other, "COMMIT"));
    save.join();
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ModifyResult::Status::saved);
    // The save did meet the deadlock (the other session may win the zone
    // only after a few rounds), and ran again each time.
    const QStringList messages = log.messages();
    EXPECT_FALSE(messages.isEmpty());
    for (const QString &message : messages)
        EXPECT_EQ(message, u"The sync server ended a transaction to let another through (40P01); it runs again."_qs);
}

TEST_F(PostgresRecordStoreTest, ARecordThatDoesNotDecodeIsListedApartAndPassed)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto store = openAs(role, password, database);
    const SyncRecord before = itemRecord(QStringLiteral("before"));
    const SyncRecord broken = itemRecord(QStringLiteral("broken"));
    const SyncRecord after = itemRecord(QStringLiteral("after"));
    saveNew(*store, before);
    saveNew(*store, broken);
    saveNew(*store, after);
    // Someone writes a body by hand.
    cluster->run(database,
                 QStringLiteral("UPDATE quorin.record SET body = '\\x00ff' WHERE name = '%1'").arg(broken.name));

    const ZoneChanges changes = store->fetchChanges({}, 10);
    ASSERT_EQ(changes.records.size(), 2);
    EXPECT_EQ(changes.records[0].name, before.name);
    EXPECT_EQ(changes.records[1].name, after.name);
    ASSERT_EQ(changes.undecodable.size(), 1);
    EXPECT_EQ(changes.undecodable[0].id, broken.id());
    EXPECT_TRUE(changes.undecodable[0].reason.startsWith(u"Invalid record body: "));
    EXPECT_TRUE(store->fetchRecords({broken.name, after.name}).size() == 1);
}

// Whoever runs the server writes a body one byte over the limit, one at the
// limit, and asset bytes larger than their record's: a computer refuses the
// body over the limit and the asset from their sizes, before their bytes
// come, and counts their records with those that do not open (so is the body
// at the limit, which came and is no record).
TEST_F(PostgresRecordStoreTest, BodiesAndAssetsOverTheirLimitsAreRefusedFromTheirSizeAlone)
{
    KeyedServer server(*cluster);
    const auto &[password, role, database, keys, a] = server;
    const SyncRecord over = itemRecord(QStringLiteral("over the limit"));
    const SyncRecord atLimit = itemRecord(QStringLiteral("at the limit"));
    saveNew(*a, over);
    saveNew(*a, atLimit);
    const QByteArray image("\x89PNG\r\n\x1a\nan image", 16);
    a->putAsset(digestOf(image), image);
    SyncRecord representation = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("png"));
    representation.assets.insert(QStringLiteral("data"), {digestOf(image), image.size()});
    representation.values.insert(SyncRecord::digestKey(u"data"), SyncValue::bytes(digestOf(image)));
    saveNew(*a, representation);

    const auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(keys.filePath(QStringLiteral("b"))));
    keyring->setPassphrase(QStringLiteral("correct horse"), true);
    EncryptedRecordStore b(
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password)),
        keyring, PassphraseLimits{1, 8192});
    b.open();
    ASSERT_EQ(b.fetchChanges({}, 10).records.size(), 3);

    cluster->run(database, QStringLiteral("UPDATE quorin.record SET body = convert_to(repeat('a', 4194305), 'UTF8') "
                                          "WHERE name = '%1'; "
                                          "UPDATE quorin.record SET body = convert_to(repeat('a', 4194304), 'UTF8') "
                                          "WHERE name = '%2'; "
                                          "UPDATE quorin.asset SET bytes = convert_to(repeat('a', 1048576), 'UTF8')")
                               .arg(over.name, atLimit.name));
    const ZoneChanges changes = b.fetchChanges({}, 10);
    EXPECT_EQ(changes.records.size(), 1);
    ASSERT_EQ(changes.undecodable.size(), 2);
    EXPECT_EQ(changes.undecodable[0].id, over.id());
    EXPECT_EQ(changes.undecodable[0].reason, u"its body of 4194305 bytes is larger than 4194304 bytes"_qs);
    EXPECT_EQ(changes.undecodable[1].id, atLimit.id());
    EXPECT_TRUE(changes.undecodable[1].reason.startsWith(u"Invalid record body: "));
    EXPECT_TRUE(b.fetchRecords({over.name}).isEmpty());

    EXPECT_EQ(b.fetchAsset(digestOf(image), image.size()), (FetchedAsset{FetchedAsset::Status::tooLarge, {}, 1048576}));
    EXPECT_EQ(keyring->skippedCount(), 3);
}

TEST_F(PostgresRecordStoreTest, AFailedStatementNeverQuotesTheRow)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto store = openAs(role, password, database);
    // A rule of the server's that the save breaks: PostgreSQL's details of
    // the failure quote the whole row, the encoded fields included.
    cluster->run(database,
                 QStringLiteral("ALTER TABLE quorin.record ADD CONSTRAINT short_names CHECK (length(name) < 40)"));
    const SyncRecord record = itemRecord(QStringLiteral("copied secret"));
    try {
        store->modify({record}, {});
        ADD_FAILURE() << "saved";
    } catch (const RecordStoreError &error) {
        EXPECT_EQ(error.kind(), Kind::failed);
        EXPECT_TRUE(error.message().contains(u"short_names")) << error.what();
        EXPECT_FALSE(error.message().contains(record.name)) << error.what();
        EXPECT_FALSE(error.message().contains(u"Failing row")) << error.what();
    }
}

class PostgresTLSTest : public PostgresRecordStoreTest {
protected:
    void SetUp() override
    {
        PostgresRecordStoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        password = newPassword();
        role = cluster->createRole(password);
        database = cluster->createDatabase(role);
    }

    // None of this may weaken the TLS that the address asks for.
    ScopedEnvironment mode{"PGSSLMODE", QStringLiteral("disable")};
    ScopedEnvironment rootCertificate{"PGSSLROOTCERT", PostgresTestCluster::otherCAFile()};
    ScopedEnvironment encryption{"PGGSSENCMODE", QStringLiteral("prefer")};
    ScopedEnvironment passwordFile{"PGPASSFILE", QString()};
    QString password;
    QString role;
    QString database;
};

TEST_F(PostgresTLSTest, AnotherComputerIsReachedOnlyOverVerifiedTLS)
{
    const auto store =
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::tlsAddress(role, database), password));
    store->open();
    EXPECT_EQ(cluster->run(QStringLiteral("postgres"),
                           QStringLiteral("SELECT bool_and(s.ssl) FROM pg_stat_ssl s JOIN pg_stat_activity a "
                                          "USING (pid) WHERE a.usename = '%1'")
                               .arg(role)),
              u"t");
    store->close();

    // A server whose certificate another CA signed is refused.
    const QString otherCA = QStringLiteral("sslrootcert=") + PostgresTestCluster::otherCAFile();
    auto impostor =
        storeFor(PostgresTestCluster::withPassword(PostgresTestCluster::tlsAddress(role, database, otherCA), password));
    const auto failure = openingFailure(*impostor);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::refused);

    // Asking for less never gets as far as a connection.
    const SyncServerCheck weaker =
        checkSyncServerAddress(PostgresTestCluster::tlsAddress(role, database, QStringLiteral("sslmode=require")));
    EXPECT_EQ(weaker.refusal, u"A sync server on another computer needs sslmode=verify-full.");
}

TEST_F(PostgresTLSTest, ThePasswordComesFromAPrivatePasswordFileAndIsNeverRepeated)
{
    const LogCapture log(lcSync());
    QStringList errors;
    const QString address = PostgresTestCluster::tlsAddress(role, database);
    EXPECT_FALSE(
        checkSyncServerAddress(PostgresTestCluster::tlsAddress(role, database, QStringLiteral("password=") + password))
            .accepted());

    QTemporaryDir home;
    const ScopedEnvironment homeVariable("HOME", home.path());
    QFile passwordFile(home.filePath(QStringLiteral(".pgpass")));
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(QStringLiteral("*:*:*:%1:%2\n").arg(role, password).toUtf8());
    passwordFile.close();

    ASSERT_TRUE(passwordFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const SyncConnectionParameters parameters = checkSyncServerAddress(address).parameters.value();
    auto store = storeFor(parameters);
    EXPECT_FALSE(openingFailure(*store));
    store->close();

    // Readable by others, libpq ignores the file; the refusal says why.
    ASSERT_TRUE(
        passwordFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto failure = openingFailure(*storeFor(parameters));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::refused);
    EXPECT_TRUE(failure->message().endsWith(u" (~/.pgpass is ignored while others can read it: chmod 600 ~/.pgpass)"))
        << failure->what();
    errors.append(failure->message());

    // A wrong password in a private file: refused without the hint.
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    passwordFile.write(QStringLiteral("*:*:*:%1:%2x\n").arg(role, password).toUtf8());
    passwordFile.close();
    ASSERT_TRUE(passwordFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const auto wrong = openingFailure(*storeFor(parameters));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind(), Kind::refused);
    EXPECT_FALSE(wrong->message().contains(u"is ignored while others can read it")) << wrong->what();
    errors.append(wrong->message());

    for (const QString &text : errors + log.messages())
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST_F(PostgresRecordStoreTest, FailuresToConnectAreUnreachableOrRefused)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const QString socket = PostgresTestCluster::socketAddress(role, database);
    // A host name with a label longer than DNS allows: its lookup fails
    // without a query leaving the machine.
    const QString unknownHost = QString(70, u'q') + QStringLiteral(".invalid");
    struct Row {
        const char *name;
        QString address;
        QString password;
        Kind kind;
    };
    const Row rows[] = {
        {"a closed port", QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(closedPort()).arg(database),
         password, Kind::unreachable},
        {"a name that cannot be looked up", QStringLiteral("postgresql://%1@%2/%3").arg(role, unknownHost, database),
         password, Kind::unreachable},
        {"a wrong password", socket, password + u'x', Kind::refused},
        {"an unknown role", PostgresTestCluster::socketAddress(PostgresTestCluster::uniqueName("nobody"), database),
         password, Kind::refused},
        {"an unknown database", PostgresTestCluster::socketAddress(role, PostgresTestCluster::uniqueName("nowhere")),
         password, Kind::refused},
        {"the right password", socket, password, Kind::cancelled /* no failure */},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto failure = openingFailure(*storeFor(PostgresTestCluster::withPassword(row.address, row.password)));
        if (row.kind == Kind::cancelled) {
            EXPECT_FALSE(failure) << failure->what();
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), row.kind) << failure->what();
        EXPECT_TRUE(failure->message().startsWith(u"Could not connect to the sync server: ")) << failure->what();
        EXPECT_FALSE(failure->message().contains(password)) << failure->what();
    }
}

TEST_F(PostgresRecordStoreTest, CloseEndsEveryConnectionOfTheRole)
{
    const QString password = newPassword();
    const QString role = cluster->createRole(password);
    const QString database = cluster->createDatabase(role);
    const auto store = openAs(role, password, database);
    const TimerHandle subscription = store->subscribe([] {});
    EXPECT_EQ(cluster->connectionsOf(role, 2), 2);
    store->close();
    EXPECT_EQ(cluster->connectionsOf(role, 0), 0);
    EXPECT_THROW(store->fetchChanges({}, 1), RecordStoreError);
}

} // namespace
} // namespace quorin::testing
