#include "Sync/Exchange/SyncReplica.h"

#include "Core/AppPaths.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Engine/SyncEngineError.h"
#include "Sync/Stores/RecordStoreError.h"

#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>
#include <mutex>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;
using Operation = RecordStore::Operation;

// A store that notes when each of its calls began, on the clock.
class NotingStore : public RecordStore {
public:
    NotingStore(std::shared_ptr<MemoryRecordServer> server, std::shared_ptr<Clock> clock)
        : m_inner(std::move(server))
        , m_clock(std::move(clock))
    {}

    // The operations called, in order.
    QList<Operation> order() const
    {
        const std::lock_guard lock(m_mutex);
        QList<Operation> operations;
        for (const auto &[called, time] : m_calls)
            operations << called;
        return operations;
    }

    QList<Clock::Duration> callsOf(Operation operation) const
    {
        const std::lock_guard lock(m_mutex);
        QList<Clock::Duration> times;
        for (const auto &[called, time] : m_calls) {
            if (called == operation)
                times << time;
        }
        return times;
    }

    void open() override
    {
        note(Operation::open, [&] { m_inner.open(); });
    }
    QUuid accountID() override { return m_inner.accountID(); }
    QUuid ensureZone() override { return m_inner.ensureZone(); }
    ZoneChanges fetchChanges(const QString &token, int limit) override
    {
        ZoneChanges changes;
        note(Operation::fetchChanges, [&] { changes = m_inner.fetchChanges(token, limit); });
        return changes;
    }
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override
    {
        QList<ModifyResult> results;
        note(Operation::modify, [&] { results = m_inner.modify(saves, deletions); });
        return results;
    }
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override { m_inner.putAsset(digest, bytes); }
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) override
    {
        return m_inner.fetchAsset(digest, maximumSize);
    }
    bool hasAsset(const QByteArray &digest) override { return m_inner.hasAsset(digest); }
    QList<SyncRecord> fetchRecords(const QStringList &names) override { return m_inner.fetchRecords(names); }
    QList<SyncRecord> fetchChildren(const QString &parentName) override { return m_inner.fetchChildren(parentName); }
    SeenRecords locate(const QList<SeenRecord> &seen) override { return m_inner.locate(seen); }
    TimerHandle subscribe(std::function<void()> onChange) override { return m_inner.subscribe(std::move(onChange)); }
    void cancel() override { m_inner.cancel(); }
    void close() override { m_inner.close(); }

private:
    void note(Operation operation, const std::function<void()> &call)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_calls.append({operation, m_clock->uptime()});
        }
        call();
    }

    MemoryRecordStore m_inner;
    std::shared_ptr<Clock> m_clock;
    mutable std::mutex m_mutex;
    QList<std::pair<Operation, Clock::Duration>> m_calls;
};

// A history with its engine, on a manual clock.
struct EngineReplica {
    EngineReplica(const std::shared_ptr<MemoryRecordServer> &server, std::chrono::nanoseconds offset)
        : clock(replicaClock(offset))
        , database(AppDatabase::appDatabase(true))
        , repository(ClipboardRepository::live(database))
    {
        auto made = std::make_unique<NotingStore>(server, clock);
        store = made.get();
        engine = std::make_unique<SyncEngine>(database, std::move(made), clock);
    }

    // Moves the clock on and waits until the engine has done what fell due.
    void advance(Clock::Duration delta)
    {
        clock->advance(delta);
        engine->waitUntilIdle();
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<DatabaseWriter> database;
    ClipboardRepository repository;
    NotingStore *store = nullptr;
    std::unique_ptr<SyncEngine> engine;
};

class SyncEngineTest : public ::testing::Test {
protected:
    bool serverHas(const ID<ClipboardItem> &id)
    {
        const QList<SyncRecord> records = server->liveRecords();
        return std::any_of(records.cbegin(), records.cend(),
                           [&](const SyncRecord &record) { return record.name == itemName(id); });
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    EngineReplica a{server, 1000ns};
    EngineReplica b{server, 2000ns};
};

TEST_F(SyncEngineTest, AChangeIsSentOneSecondAfterTheLastAndAtMostFiveAfterTheFirst)
{
    a.engine->start();
    a.engine->waitUntilIdle();
    const auto first = a.repository.upsertByHash(textContent(u"first"_qs), std::nullopt, a.clock->now());
    a.engine->waitUntilIdle();
    a.advance(900ms);
    EXPECT_FALSE(serverHas(first));
    a.advance(100ms);
    EXPECT_TRUE(serverHas(first));

    // Changes 0.9 s apart: the send comes 5 s after the first of them.
    ID<ClipboardItem> last;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            a.advance(900ms);
        last = a.repository.upsertByHash(textContent(QStringLiteral("burst %1").arg(i)), std::nullopt, a.clock->now());
        a.engine->waitUntilIdle();
    }
    a.advance(400ms); // 4.9 s after the first
    EXPECT_FALSE(serverHas(last));
    a.advance(100ms);
    EXPECT_TRUE(serverHas(last));
}

TEST_F(SyncEngineTest, ANotificationFetchesAfterThreeTenthsOfASecondOtherwiseEveryFiveMinutes)
{
    a.engine->start();
    b.engine->start();
    a.engine->waitUntilIdle();
    b.engine->waitUntilIdle();
    const auto fetches = [&] { return b.store->callsOf(Operation::fetchChanges).size(); };

    const auto id = a.repository.upsertByHash(textContent(u"notified"_qs), std::nullopt, a.clock->now());
    a.engine->syncNow();
    b.engine->waitUntilIdle();
    const qsizetype before = fetches();
    b.advance(299ms);
    EXPECT_EQ(fetches(), before);
    EXPECT_FALSE(b.repository.item(id).has_value());
    b.advance(1ms);
    EXPECT_TRUE(b.repository.item(id).has_value());

    // Without the notification: the periodic fetch, five minutes after the last.
    const Clock::Duration lastFetch = b.store->callsOf(Operation::fetchChanges).back();
    server->dropNotifications(100);
    const auto quiet = a.repository.upsertByHash(textContent(u"quiet"_qs), std::nullopt, a.clock->now());
    a.engine->syncNow();
    server->clearFaults();
    b.engine->waitUntilIdle();
    b.advance(SyncEngine::fetchInterval - (b.clock->uptime() - lastFetch) - 1ms);
    EXPECT_FALSE(b.repository.item(quiet).has_value());
    b.advance(1ms);
    EXPECT_TRUE(b.repository.item(quiet).has_value());
}

TEST_F(SyncEngineTest, AnUnreachableStoreIsRetriedWithABackoffDoublingToFiveMinutes)
{
    server->setAvailability(MemoryRecordServer::Availability::unreachable);
    a.engine->start(); // no failure: the engine keeps trying
    a.engine->waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(a.engine->lastFailure(), u"The sync server cannot be reached."_qs);

    using namespace std::chrono;
    const Clock::Duration start = a.clock->uptime();
    QList<Clock::Duration> expected{0s};
    Clock::Duration delay = 1s;
    for (int attempt = 0; attempt < 12; ++attempt) {
        expected << expected.back() + delay;
        delay = std::min<Clock::Duration>(delay * 2, 5min);
    }
    for (const Clock::Duration at : expected) {
        const Clock::Duration now = a.clock->uptime() - start;
        if (at > now)
            a.advance(at - now);
    }
    a.advance(1ms);
    QList<Clock::Duration> attempts;
    for (const Clock::Duration time : a.store->callsOf(Operation::open))
        attempts << time - start;
    EXPECT_EQ(attempts, expected);

    // The store appears: the next attempt syncs and clears the failure.
    const auto id = a.repository.upsertByHash(textContent(u"waited"_qs), std::nullopt, a.clock->now());
    a.engine->waitUntilIdle();
    server->setAvailability(MemoryRecordServer::Availability::reachable);
    a.advance(5min);
    EXPECT_TRUE(serverHas(id));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.engine->lastFailure(), std::nullopt);

    // A store that starts refusing while the engine runs.
    server->setAvailability(MemoryRecordServer::Availability::refusing);
    a.repository.upsertByHash(textContent(u"refused"_qs), std::nullopt, a.clock->now());
    a.engine->waitUntilIdle();
    a.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.engine->lastFailure(), u"The sync server refused the connection."_qs);
}

// Copies made while the server is away (restarting, say) each try it and
// fail, but none puts the retries off: the attempts after the first failure
// keep the backoff's schedule, and a copy goes as soon as an attempt finds
// the server back, whatever was copied meanwhile.
TEST_F(SyncEngineTest, CopiesMadeWhileTheServerIsAwayGoSoonAfterItIsBack)
{
    a.engine->start();
    a.engine->waitUntilIdle();
    server->setAvailability(MemoryRecordServer::Availability::unreachable);
    const Clock::Duration away = a.clock->uptime();
    QList<ID<ClipboardItem>> copies;
    for (int i = 0; i < 30; ++i) {
        copies << a.repository.upsertByHash(textContent(QStringLiteral("copied while away %1").arg(i)), std::nullopt,
                                            a.clock->now());
        a.engine->waitUntilIdle();
        a.advance(1s); // its attempt
        a.advance(1s);
    }
    server->setAvailability(MemoryRecordServer::Availability::reachable);
    const Clock::Duration back = a.clock->uptime();
    // The first failure came a second after the first copy: its retries
    // fall 1, 2, 4, … s after it, the one after the server came back at 64 s.
    const Clock::Duration nextRetry = away + 1s + 1s + 2s + 4s + 8s + 16s + 32s;
    ASSERT_GT(nextRetry, back);
    a.advance(nextRetry - back);
    EXPECT_TRUE(std::all_of(copies.cbegin(), copies.cend(), [&](const auto &id) { return serverHas(id); }));
}

TEST_F(SyncEngineTest, ARefusalMakesTheStartFail)
{
    server->setAvailability(MemoryRecordServer::Availability::refusing);
    try {
        a.engine->start();
        ADD_FAILURE() << "started";
    } catch (const SyncEngineError &error) {
        EXPECT_EQ(error.kind(), SyncEngineError::Kind::refused);
        EXPECT_EQ(error.message(), u"The sync server refused the connection."_qs);
    }
    a.engine->stop();
}

TEST_F(SyncEngineTest, SyncNowSendsBeforeItFetchesAndASendFailureReachesTheCaller)
{
    a.engine->start();
    b.engine->start();
    a.engine->waitUntilIdle();
    b.engine->waitUntilIdle();
    const auto fromB = b.repository.upsertByHash(textContent(u"from B"_qs), std::nullopt, b.clock->now());
    b.engine->syncNow();
    a.engine->waitUntilIdle();
    const auto fromA = a.repository.upsertByHash(textContent(u"from A"_qs), std::nullopt, a.clock->now());

    server->failNextCall(Operation::modify,
                         RecordStoreError(RecordStoreError::Kind::failed, QStringLiteral("The send failed.")));
    const qsizetype fetchesBefore = a.store->callsOf(Operation::fetchChanges).size();
    try {
        a.engine->syncNow();
        ADD_FAILURE() << "synchronised";
    } catch (const SyncEngineError &error) {
        EXPECT_EQ(error.message(), u"The send failed."_qs);
    }
    EXPECT_EQ(a.store->callsOf(Operation::fetchChanges).size(), fetchesBefore); // no fetch after the failure
    EXPECT_FALSE(a.repository.item(fromB).has_value());

    const qsizetype callsBefore = a.store->order().size();
    a.engine->syncNow();
    const QList<Operation> calls = a.store->order().mid(callsBefore);
    EXPECT_TRUE(serverHas(fromA));
    EXPECT_TRUE(a.repository.item(fromB).has_value());
    EXPECT_LT(calls.indexOf(Operation::modify), calls.indexOf(Operation::fetchChanges));
}

TEST_F(SyncEngineTest, AStopDuringSyncNowEndsItWithAnErrorAndChangesNoData)
{
    a.engine->start();
    a.engine->waitUntilIdle();
    b.engine->start();
    b.engine->waitUntilIdle();
    b.repository.upsertByHash(textContent(u"waiting on the server"_qs), std::nullopt, b.clock->now());
    b.engine->syncNow();
    a.engine->waitUntilIdle();
    a.repository.upsertByHash(textContent(u"local"_qs), std::nullopt, a.clock->now());
    const auto snapshot = [&] {
        return a.database->write([](Connection &c) {
            return c
                .query(R"(SELECT (SELECT count(*) FROM "clipboardItems") || '/' ||
  (SELECT group_concat("name" || coalesce("changeTag", '-'), ',') FROM "sync_records") || '/' ||
  (SELECT count(*) FROM "sync_pending"))")
                .first([](const Row &row) { return row.text(0); })
                .value_or(QString());
        });
    };
    const QString before = snapshot();

    server->holdNextCall(Operation::modify);
    auto running = std::async(std::launch::async, [&] { a.engine->syncNow(); });
    server->waitUntilHeld();
    a.engine->stop();
    try {
        running.get();
        ADD_FAILURE() << "synchronised";
    } catch (const SyncEngineError &error) {
        EXPECT_EQ(error.kind(), SyncEngineError::Kind::stopped);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SyncEngineTest, ActivityReachesItsObserversOnTheGuiThread)
{
    QList<bool> onGuiThread;
    bool sawSending = false;
    bool sawFetching = false;
    const Subscription subscription = a.engine->observeActivity([&] {
        onGuiThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        sawSending = sawSending || a.engine->isSending();
        sawFetching = sawFetching || a.engine->isFetching();
    });
    a.engine->start();
    a.repository.upsertByHash(textContent(u"busy"_qs), std::nullopt, a.clock->now());
    a.engine->syncNow();
    a.engine->waitUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sawSending && sawFetching && !a.engine->isSending() && !a.engine->isFetching(); }, 60'000));
    EXPECT_TRUE(sawSending);
    EXPECT_TRUE(sawFetching);
    EXPECT_FALSE(onGuiThread.contains(false));
}

TEST_F(SyncEngineTest, StartSetsSyncUpAndSendsTheHistoryThatWasThereBefore)
{
    const auto before = a.repository.upsertByHash(textContent(u"older than sync"_qs), std::nullopt, a.clock->now());
    EXPECT_FALSE(SyncCapture::isInstalled(*a.database));
    a.engine->start();
    a.engine->waitUntilIdle();
    EXPECT_TRUE(SyncCapture::isInstalled(*a.database));
    EXPECT_TRUE(serverHas(before));
}

TEST(SyncEngineFiles, NothingOfTheLayerIsLeftInTheTemporaryOrCacheFolders)
{
    QTemporaryDir runtime, cache, data;
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    const ScopedEnvironment cacheDir("XDG_CACHE_HOME", cache.path());
    const ScopedEnvironment tmpDir("TMPDIR", runtime.path());
    const auto listing = [](const QString &folder) {
        QStringList files;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    };
    const QStringList before = listing(runtime.path()) + listing(cache.path());

    const auto server = std::make_shared<MemoryRecordServer>();
    const auto clock = replicaClock(1000ns);
    const auto history = fileHistory(data.filePath(u"Quorin.sqlite"_qs));
    const ClipboardRepository repository = ClipboardRepository::live(history);
    {
        SyncEngine engine(history, std::make_unique<MemoryRecordStore>(server), clock);
        engine.start();
        for (int i = 0; i < 3; ++i)
            repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, char('a' + i))),
                                    std::nullopt, clock->now());
        engine.syncNow();
        EngineReplica other(server, 2000ns);
        other.engine->start();
        other.engine->syncNow();
        EXPECT_EQ(other.repository.recentItems(-1).size(), 3);
        other.engine->stop();
        engine.stop();
    }
    EXPECT_EQ(listing(runtime.path()) + listing(cache.path()), before);
    // In the data folder: the history and the metadata database, nothing else.
    for (const QString &file : listing(data.path()))
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u"Quorin.sqlite"_qs)
                    || QFileInfo(file).fileName().startsWith(u".Quorin.metadata-sync.org.quorin.Quorin.sqlite"_qs))
            << file.toStdString();
}

} // namespace
} // namespace quorin::testing
