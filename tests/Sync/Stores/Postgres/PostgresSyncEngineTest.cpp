// The sync engine against the PostgreSQL server scripts/test starts.

#include "Core/Sha256Digest.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Exchange/SyncConvergence.h"
#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/Postgres/PostgresRecordStore.h"
#include "Sync/Stores/Postgres/PostgresTestCluster.h"

#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <map>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

QString newPassword()
{
    return QStringLiteral("pw-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
}

// One role with its database, set up on the test cluster.
class PostgresSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORIN_REQUIRE_TEST_CLUSTER();
        cluster = std::make_unique<PostgresTestCluster>();
        role = cluster->createRole(password);
        database = cluster->createDatabase(role);
    }

    std::unique_ptr<PostgresRecordStore> makeStore() const
    {
        return std::make_unique<PostgresRecordStore>(
            PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password));
    }

    std::unique_ptr<PostgresTestCluster> cluster;
    QString password = newPassword();
    QString role;
    QString database;
};

// A store that never subscribes: no notification reaches its engine.
class DeafStore : public PostgresRecordStore {
public:
    using PostgresRecordStore::PostgresRecordStore;
    TimerHandle subscribe(std::function<void()>) override { return {}; }
};

struct Computer {
    explicit Computer(std::unique_ptr<RecordStore> store, std::chrono::nanoseconds offset)
        : clock(replicaClock(offset))
        , database(AppDatabase::appDatabase(true))
        , repository(ClipboardRepository::live(database))
        , engine(database, std::move(store), clock)
    {}

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<DatabaseWriter> database;
    ClipboardRepository repository;
    SyncEngine engine;
};

TEST_F(PostgresSyncTest, ANotificationBringsASaveToTheOtherEngineLongBeforeItsPeriodicFetch)
{
    Computer sender(makeStore(), 1000ns);
    Computer receiver(makeStore(), 2000ns);
    Computer deaf(std::make_unique<DeafStore>(
                      PostgresTestCluster::withPassword(PostgresTestCluster::socketAddress(role, database), password)),
                  3000ns);
    for (Computer *computer : {&sender, &receiver, &deaf}) {
        computer->engine.start();
        computer->engine.waitUntilIdle();
    }
    const int notified = receiver.engine.notificationCount();
    const auto id = sender.repository.upsertByHash(textContent(u"over the wire"_qs), std::nullopt, sender.clock->now());
    sender.engine.syncNow();

    // The notification comes over the server's socket, in real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.engine.notificationCount() > notified; }, 60'000));
    receiver.engine.waitUntilIdle();
    receiver.clock->advance(299ms);
    receiver.engine.waitUntilIdle();
    EXPECT_FALSE(receiver.repository.item(id).has_value());
    receiver.clock->advance(1ms);
    receiver.engine.waitUntilIdle();
    EXPECT_TRUE(receiver.repository.item(id).has_value());

    // Without notifications, nothing arrives in that time, nor for minutes.
    deaf.clock->advance(300ms);
    deaf.engine.waitUntilIdle();
    deaf.clock->advance(4min);
    deaf.engine.waitUntilIdle();
    EXPECT_FALSE(deaf.repository.item(id).has_value());
    deaf.clock->advance(1min);
    deaf.engine.waitUntilIdle();
    EXPECT_TRUE(deaf.repository.item(id).has_value());
}

TEST_F(PostgresSyncTest, AnIdleEngineSeesTheServerGoAndCatchesUpWhenItIsBack)
{
    Computer receiver(makeStore(), 2000ns);
    receiver.engine.start();
    receiver.engine.waitUntilIdle();
    const int idle = receiver.engine.notificationCount();

    // The server ends both of the engine's connections, as a restart does.
    EXPECT_EQ(cluster->run(database, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                    "WHERE usename = '%1'")
                                         .arg(role)),
              u"2");
    // At once, not at the next periodic fetch, the engine tries the server,
    // and its status says that the connection is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.engine.notificationCount() > idle; }, 30'000));
    receiver.engine.waitUntilIdle();
    receiver.clock->advance(SyncEngine::notificationDelay);
    receiver.engine.waitUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.engine.lastFailure().has_value(); }, 5'000));
    EXPECT_EQ(receiver.engine.lastFailure(), u"The connection to the sync server was lost."_qs);

    // Its retry finds the server back and listens again.
    receiver.clock->advance(SyncEngine::firstBackoff);
    receiver.engine.waitUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.engine.lastFailure().has_value(); }, 5'000));
    Computer sender(makeStore(), 1000ns);
    sender.engine.start();
    const int before = receiver.engine.notificationCount();
    const auto id =
        sender.repository.upsertByHash(textContent(u"after the restart"_qs), std::nullopt, sender.clock->now());
    sender.engine.syncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.engine.notificationCount() > before; }, 60'000));
    receiver.engine.waitUntilIdle();
    receiver.clock->advance(SyncEngine::notificationDelay);
    receiver.engine.waitUntilIdle();
    EXPECT_TRUE(receiver.repository.item(id).has_value());
}

TEST_F(PostgresSyncTest, AfterStopTheRoleHasNoConnectionLeft)
{
    Computer computer(makeStore(), 1000ns);
    computer.engine.start();
    computer.repository.upsertByHash(textContent(u"connected"_qs), std::nullopt, computer.clock->now());
    computer.engine.syncNow();
    EXPECT_GE(cluster->connectionsOf(role, 2), 1);
    computer.engine.stop();
    EXPECT_EQ(cluster->connectionsOf(role, 0), 0);
}

TEST_F(PostgresSyncTest, TheServersTablesHoldNoCopiedTextDigestImageOrTimeInTheClear)
{
    QTemporaryDir keyFolder;
    const auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    keyring->setPassphrase(QStringLiteral("a passphrase"), true);
    Computer computer(std::make_unique<EncryptedRecordStore>(makeStore(), keyring, PassphraseLimits{1, 8192}), 1000ns);
    const QString text = QStringLiteral("copied from a private chat");
    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    for (int b = 0; b < 5000; ++b)
        image.append(char((b * 131 + 7) & 0xff));
    const auto textItem = computer.repository.upsertByHash(textContent(text), std::nullopt, computer.clock->now());
    computer.repository.upsertByHash(imageContent(image), std::nullopt, computer.clock->now());
    computer.engine.start();
    computer.engine.syncNow();
    computer.engine.stop();
    ASSERT_EQ(cluster->run(database, QStringLiteral("SELECT count(*) FROM quorin.record WHERE type = "
                                                    "'itemRepresentations'")),
              QStringLiteral("2"));

    // Everything the server keeps of the records and assets, as hex.
    const QString everything = cluster->run(
        database,
        QStringLiteral("SELECT string_agg(encode(body, 'hex'), '') || (SELECT string_agg(encode(digest, 'hex') "
                       "|| encode(bytes, 'hex'), '') FROM quorin.asset) FROM quorin.record"));
    ASSERT_FALSE(everything.isEmpty());
    const auto hex = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); };
    EXPECT_FALSE(everything.contains(hex(text.toUtf8())));
    EXPECT_FALSE(everything.contains(Sha256Digest::hex(text.toUtf8())));
    EXPECT_FALSE(everything.contains(hex(image.sliced(8, 64))));
    EXPECT_FALSE(everything.contains(Sha256Digest::hex(image)));
    // The item's copy time as the record format writes a date: seconds as a
    // big-endian double.
    const double seconds = double(computer.repository.item(textItem)->lastCopiedAt.toMSecsSinceEpoch()) / 1000.0;
    QByteArray secondsBytes(8, Qt::Uninitialized);
    qToBigEndian(seconds, secondsBytes.data());
    EXPECT_FALSE(everything.contains(hex(secondsBytes)));

    // Each body is one sealed value: no column, digest or time beside it.
    const QStringList names = cluster
                                  ->run(database, QStringLiteral("SELECT string_agg(name, ',') FROM quorin.record "
                                                                 "WHERE name <> 'key:quorin_encryption'"))
                                  .split(u',');
    EXPECT_EQ(names.size(), 4);
    for (const QString &name : names) {
        const QByteArray body = QByteArray::fromHex(
            cluster
                ->run(database,
                      QStringLiteral("SELECT encode(body, 'hex') FROM quorin.record WHERE name = '%1'").arg(name))
                .toLatin1());
        const SyncRecord stored = RecordCodec::decode({}, body);
        EXPECT_EQ(stored.values.keys(), QStringList{EncryptedRecordStore::sealedKey}) << name.toStdString();
    }
}

// A computer whose records are sealed, on the test cluster.
struct SealedComputer {
    QTemporaryDir keyFolder;
    std::shared_ptr<SyncKeyring> keyring =
        std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    std::unique_ptr<Computer> computer;

    ID<ClipboardItem> copy(const QString &text) const
    {
        computer->clock->advance(1s);
        return computer->repository.upsertByHash(textContent(text), std::nullopt, computer->clock->now());
    }
    void sync() const { computer->engine.syncNow(); }
};

// An administrator copies the server's tables, and later puts them back from
// that copy: the zone keeps its epoch, with an older last tag.
class PostgresRestoreTest : public PostgresSyncTest {
protected:
    // A computer with the passphrase that starts and syncs once.
    std::unique_ptr<SealedComputer> join(std::chrono::nanoseconds offset) const
    {
        auto sealed = std::make_unique<SealedComputer>();
        sealed->keyring->setPassphrase(QStringLiteral("a passphrase"), true);
        sealed->computer = std::make_unique<Computer>(
            std::make_unique<EncryptedRecordStore>(makeStore(), sealed->keyring, PassphraseLimits{1, 8192}), offset);
        sealed->computer->engine.start();
        sealed->computer->engine.syncNow();
        return sealed;
    }

    void backUp() const
    {
        cluster->run(database, QStringLiteral("CREATE TABLE public.copy_zone AS SELECT * FROM quorin.zone; "
                                              "CREATE TABLE public.copy_record AS SELECT * FROM quorin.record; "
                                              "CREATE TABLE public.copy_asset AS SELECT * FROM quorin.asset"));
    }

    // Puts the copy back; the zone's last tag goes back with it.
    void restore() const
    {
        const QString lastTag = cluster->run(database, QStringLiteral("SELECT last_seq FROM quorin.zone"));
        cluster->run(database, QStringLiteral("BEGIN; DELETE FROM quorin.asset; DELETE FROM quorin.zone; "
                                              "INSERT INTO quorin.zone SELECT * FROM public.copy_zone; "
                                              "INSERT INTO quorin.record SELECT * FROM public.copy_record; "
                                              "INSERT INTO quorin.asset SELECT * FROM public.copy_asset; COMMIT"));
        ASSERT_LT(cluster->run(database, QStringLiteral("SELECT last_seq FROM quorin.zone")).toLongLong(),
                  lastTag.toLongLong());
    }
};

// Both computers copy on after the restore, B enough to pass the tag A had
// fetched to, before A syncs. Every copy made on either computer, before and
// after, reaches the other and a computer that joins afterwards.
TEST_F(PostgresRestoreTest, TablesPutBackFromACopyTakenEarlierLoseNoComputersCopies)
{
    const std::unique_ptr<SealedComputer> a = join(1000ns);
    const std::unique_ptr<SealedComputer> b = join(2000ns);
    QStringList copies;
    const auto copy = [&](const SealedComputer &on, const QString &text) {
        on.copy(text);
        copies << text;
    };

    copy(*a, u"A before the copy"_qs);
    copy(*b, u"B before the copy"_qs);
    for (const SealedComputer *computer : {a.get(), b.get(), a.get()})
        computer->sync();
    backUp();

    for (int i = 0; i < 3; ++i)
        copy(*b, u"B between the copy and the restore %1"_qs.arg(i));
    copy(*a, u"A between the copy and the restore"_qs);
    for (const SealedComputer *computer : {b.get(), a.get(), b.get()})
        computer->sync();

    restore();
    for (int i = 0; i < 12; ++i) {
        copy(*b, u"B after the restore %1"_qs.arg(i));
        b->sync();
    }
    copy(*a, u"A after the restore"_qs);
    for (const SealedComputer *computer : {a.get(), b.get(), a.get(), b.get()})
        computer->sync();
    const std::unique_ptr<SealedComputer> c = join(3000ns);

    for (const SealedComputer *computer : {a.get(), b.get(), c.get()}) {
        const QStringList held = texts(computer->computer->repository.recentItems(-1));
        for (const QString &text : std::as_const(copies))
            EXPECT_TRUE(held.contains(text)) << text.toStdString();
        EXPECT_EQ(held.size(), copies.size());
        EXPECT_EQ(computer->computer->engine.lastFailure(), std::nullopt);
    }
}

// Between the copy and the restore the computers only delete (cards, and a
// copy made and deleted since), on either one, only copy, or both; A's copy
// is then copied again on A, after the restore, while B is asleep. The
// tags taken since the copy are ones both computers fetched past, and the
// copy copied again takes its tags anew: every copy made after the restore
// reaches the other computer and one that joins later, and the edited copy
// reaches each in its edited form. Each computer's engine tells of the
// restore.
TEST_F(PostgresRestoreTest, TablesPutBackAfterOnlyDeletionsCopiesOrBothLoseNothingMadeOrEditedSince)
{
    struct Case {
        const char *name;
        bool deletionsOnA;
        bool deletionsOnB;
        bool copyOnA;
    };
    for (const Case &between :
         {Case{"deletions on A", true, false, false}, Case{"deletions on B", false, true, false},
          Case{"a copy on A", false, false, true}, Case{"a copy on A and deletions on B", false, true, true}}) {
        SCOPED_TRACE(between.name);
        role = cluster->createRole(password);
        database = cluster->createDatabase(role);
        const std::unique_ptr<SealedComputer> a = join(1000ns);
        const std::unique_ptr<SealedComputer> b = join(2000ns);
        QStringList live;
        QList<ID<ClipboardItem>> before;
        for (int i = 0; i < 4; ++i) {
            live << u"before the copy %1"_qs.arg(i);
            before << a->copy(live.back());
        }
        for (const SealedComputer *computer : {a.get(), b.get()})
            computer->sync();
        backUp();

        const auto deleteOn = [&](const SealedComputer &computer, int first) {
            for (const int index : {first, first + 1}) {
                live.removeAll(u"before the copy %1"_qs.arg(index));
                computer.computer->repository.deleteItem(before[index]);
            }
            const auto made = computer.copy(u"copied and deleted"_qs);
            computer.sync();
            computer.computer->repository.deleteItem(made);
        };
        if (between.deletionsOnA)
            deleteOn(*a, 0);
        if (between.deletionsOnB)
            deleteOn(*b, 2);
        std::optional<ID<ClipboardItem>> edited;
        if (between.copyOnA) {
            live << u"RA-10"_qs;
            edited = a->copy(live.back());
        }
        for (const SealedComputer *computer : {a.get(), b.get(), a.get(), b.get()})
            computer->sync();

        restore();
        if (edited) {
            a->copy(u"RA-10"_qs);
            a->sync();
        }
        live << u"B after the restore"_qs;
        b->copy(live.back());
        b->sync();
        live << u"A after the restore"_qs;
        a->copy(live.back());
        for (const SealedComputer *computer : {a.get(), b.get(), a.get(), b.get()})
            computer->sync();
        const std::unique_ptr<SealedComputer> c = join(3000ns);

        for (const SealedComputer *computer : {a.get(), b.get(), c.get()}) {
            const ClipboardRepository &repository = computer->computer->repository;
            const QStringList held = texts(repository.recentItems(-1));
            for (const QString &text : std::as_const(live))
                EXPECT_TRUE(held.contains(text)) << text.toStdString();
            if (edited) {
                ASSERT_TRUE(repository.item(*edited));
                EXPECT_EQ(repository.item(*edited)->copyCount, 2);
            }
            EXPECT_EQ(computer->computer->engine.lastFailure(), std::nullopt);
        }
        // Each computer that synced through the restore tells of it; the one
        // that joined later has nothing to tell.
        for (const SealedComputer *computer : {a.get(), b.get()})
            EXPECT_TRUE(QTest::qWaitFor([&] { return computer->computer->engine.serverWentBack(); }, 5000));
        EXPECT_FALSE(c->computer->engine.serverWentBack());
    }
}

// ---------------------------------------------------------------- a server that drops writes

// The server drops every write of one record (a trigger of the
// administrator's, as a misconfigured rule or policy would): an item's save,
// an edit of it or its deletion, or its representation's save, each queued
// ahead of more copies than a call holds. The record the server does not
// keep is set aside with the rest of its item's changes in the call, and
// everything behind them reaches the other computer. Nothing of the item
// changes on the server: no representation of it without it, none deleted
// under it, no item without its content.
TEST_F(PostgresSyncTest, ARecordWhoseWriteTheServerDropsHoldsUpNothingBehindIt)
{
    enum class Change { save, edit, deletion };
    struct Case {
        const char *name;
        Change change;
        bool representation; // the representation's writes are dropped, not the item's
    };
    for (const Case &dropped : {Case{"the item's save", Change::save, false}, Case{"an edit", Change::edit, false},
                                Case{"the item's deletion", Change::deletion, false},
                                Case{"its representation's save", Change::save, true}}) {
        SCOPED_TRACE(dropped.name);
        role = cluster->createRole(password);
        database = cluster->createDatabase(role);
        SyncReplica a(std::shared_ptr<RecordStore>(makeStore()), 1000ns);
        SyncReplica b(std::shared_ptr<RecordStore>(makeStore()), 2000ns);
        a.connect();
        b.connect();
        const QByteArray bytes("\x89PNG\r\n\x1a\ndropped", 15);
        const auto id = a.repository.upsertByHash(imageContent(bytes), std::nullopt, a.now());
        if (dropped.change != Change::save) {
            a.sync();
            b.sync();
            ASSERT_TRUE(b.repository.item(id));
        }
        const auto serverCount = [&](const QString &where) {
            return cluster->run(database, u"SELECT count(*) FROM quorin.record WHERE "_qs + where).toInt();
        };
        const QString held = u"NOT deleted AND (name = '%1' OR parent_name = '%1')"_qs.arg(itemName(id));
        const int heldBefore = serverCount(held);
        const QString name = dropped.representation
                                 ? SyncRecord::recordName(a.repository.representations(id).front().id().rawIdentifier(),
                                                          u"itemRepresentations"_qs)
                                 : itemName(id);
        cluster->run(database, u"CREATE FUNCTION public.drop_one_record() RETURNS trigger LANGUAGE plpgsql AS $$ "
                               "BEGIN IF NEW.name = '%1' THEN RETURN NULL; END IF; RETURN NEW; END $$; "
                               "CREATE TRIGGER drop_one_record BEFORE INSERT OR UPDATE ON quorin.record "
                               "FOR EACH ROW EXECUTE FUNCTION public.drop_one_record()"_qs.arg(name));
        a.clock->advance(1min);
        if (dropped.change == Change::edit)
            a.repository.renameItem(id, u"renamed"_qs);
        if (dropped.change == Change::deletion)
            a.repository.deleteItem(id);
        constexpr int copies = 120;
        for (int i = 0; i < copies; ++i)
            a.repository.upsertByHash(textContent(u"copied after %1"_qs.arg(i)), std::nullopt, a.now());
        EXPECT_NO_THROW(a.sync());
        EXPECT_NO_THROW(b.sync());
        EXPECT_TRUE(a.pending().isEmpty());
        EXPECT_GE(a.exchange->setAsideCount(), 1);
        QStringList reached = texts(b.repository.recentItems(-1));
        reached.removeAll(u"<none>"_qs);
        EXPECT_EQ(reached.size(), copies);
        EXPECT_EQ(serverCount(held), heldBefore);
        EXPECT_EQ(b.repository.item(id).has_value(), dropped.change != Change::save);
        if (dropped.change != Change::save) {
            ASSERT_TRUE(b.repository.item(id));
            EXPECT_EQ(b.repository.item(id)->name, std::nullopt);
        }

        // The server mended, the next start sends what was set aside.
        cluster->run(database, u"DROP TRIGGER drop_one_record ON quorin.record"_qs);
        a.exchange->retrySetAside();
        EXPECT_NO_THROW(a.sync());
        b.sync();
        EXPECT_EQ(a.exchange->setAsideCount(), 0);
        EXPECT_TRUE(a.pending().isEmpty());
        if (dropped.change == Change::deletion) {
            EXPECT_FALSE(b.repository.item(id));
            EXPECT_EQ(serverCount(held), 0);
        } else {
            ASSERT_TRUE(b.repository.item(id));
            EXPECT_EQ(b.repository.item(id)->name, a.repository.item(id)->name);
            ASSERT_EQ(b.repository.representations(id).size(), 1);
            EXPECT_EQ(b.repository.representations(id).front().data, bytes);
        }
    }
}

// ---------------------------------------------------------------- convergence

class PostgresConvergence : public PostgresSyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(PostgresConvergence, TwoReplicasEndEqualToTheServer)
{
    std::shared_ptr<RecordStore> device = makeStore();
    device->open();
    device->ensureZone();
    ConvergenceStores stores{
        .makeStore = [this] { return std::shared_ptr<RecordStore>(makeStore()); },
        // Another device: a save on the server's current copy.
        .changeAsAnotherDevice =
            [device](const SyncRecord &record) {
                const QList<SyncRecord> current = device->fetchRecords({record.name});
                if (current.isEmpty())
                    return false;
                SyncRecord changed = record;
                changed.changeTag = current.front().changeTag;
                return device->modify({changed}, {}).value(0).status == ModifyResult::Status::saved;
            },
        .liveRecords =
            [device] {
                QList<SyncRecord> live;
                for (const auto &[name, record] : serverState(*device)) {
                    if (record)
                        live << *record;
                }
                return live;
            },
        .fetchAsset = [device](const QByteArray &digest) { return device->fetchAsset(digest, maximumAssetSize); },
        .deletedRecordNames =
            [device] {
                QStringList deleted;
                for (const auto &[name, record] : serverState(*device)) {
                    if (!record)
                        deleted << name;
                }
                return deleted;
            },
        .injectFailure = [](RecordStore::Operation, bool) {},
        .clearFaults = [] {},
    };
    ConvergenceRun run({.seed = quint64(GetParam()), .steps = 400, .replicas = 2, .faults = false}, stores);
    const QStringList violations = run.run();
    EXPECT_TRUE(violations.isEmpty()) << violations.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, PostgresConvergence, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int> &info) { return "seed" + std::to_string(info.param); });

} // namespace
} // namespace quorin::testing
