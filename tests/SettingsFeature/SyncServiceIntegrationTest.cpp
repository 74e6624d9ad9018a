#include "Core/ManualClock.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "SettingsFeature/SyncService.h"
#include "SettingsFeature/SyncStatusLine.h"
#include "Sync/MemoryRecordServer.h"
#include "Sync/MemoryRecordStore.h"
#include "Sync/SyncEngineFactory.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

// Two computers in one process, each with its sync service over the real
// engine factory, its own history in memory, and one memory store server
// between them.
namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

ClassifiedContent text(const QString &value)
{
    return *classify({{QString(PasteboardTypeID::plainText), value.toUtf8()}});
}

struct Computer {
    Computer(std::shared_ptr<MemoryRecordServer> server, std::chrono::nanoseconds clockOffset,
             const QString &address = u"postgresql://me@localhost/quorin"_qs)
    {
        clock->advance(clockOffset); // two computers' times never tie
        settings.setSyncServerURI(address);
        service = std::make_unique<SyncService>(
            settings,
            makeSyncEngine(
                settings, clock,
                [server](const SyncConnectionParameters &) { return std::make_unique<MemoryRecordStore>(server); },
                database),
            [clock = clock] { return clock->now(); });
    }
    ~Computer() { service->stopEngine(); }

    void switchOn()
    {
        service->setEnabled(true);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->state().is(SyncState::Case::starting); }, 60000));
        idle();
    }
    // Waits until the engine has done what is due, and its activity has
    // reached the service.
    void idle()
    {
        if (service->engine())
            service->engine()->waitUntilIdle();
        QCoreApplication::processEvents();
    }
    void advance(Clock::Duration delta)
    {
        clock->advance(delta);
        idle();
    }
    bool has(const ID<ClipboardItem> &item) const { return repository.item(item).has_value(); }
    SyncStatusLine statusLine() const
    {
        return SyncStatusLine::of(service->state(), service->isSending(), service->isFetching(),
                                  service->lastFailure());
    }
    std::optional<bool> storedEnabled() const
    {
        const QVariant value =
            QSettings(folder.filePath(u"Quorin.conf"_qs), QSettings::IniFormat).value(u"quorinICloudSyncEnabled"_qs);
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }

    QTemporaryDir folder;
    SettingsStore settings{std::make_unique<QSettings>(folder.filePath(u"Quorin.conf"_qs), QSettings::IniFormat)};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
    std::unique_ptr<SyncService> service;
};

class SyncServiceIntegration : public ::testing::Test {
protected:
    // A round of sends and notified fetches on both computers.
    void exchange()
    {
        for (int round = 0; round < 3; ++round) {
            a.advance(1s);
            b.advance(1s);
        }
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    Computer a{server, 1000ns};
    Computer b{server, 2000ns};
};

TEST_F(SyncServiceIntegration, ItemsPinboardsEntriesAndDeletionsPropagate)
{
    a.switchOn();
    b.switchOn();
    ASSERT_TRUE(a.service->isActive());
    ASSERT_TRUE(b.service->isActive());
    EXPECT_EQ(a.storedEnabled(), true);

    const auto item = a.repository.upsertByHash(text(u"from A"_qs), std::nullopt, a.clock->now());
    exchange();
    ASSERT_TRUE(b.has(item));
    EXPECT_EQ(b.repository.item(item)->textContent, u"from A"_qs);

    const Pinboard board = a.repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    a.repository.addToPinboard(item, board.id());
    exchange();
    const QList<Pinboard> boards = b.repository.pinboards();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(boards.front().id(), board.id());
    EXPECT_EQ(boards.front().name, u"Work"_qs);
    ASSERT_EQ(b.repository.items(board.id()).size(), 1);
    EXPECT_EQ(b.repository.items(board.id()).front().id(), item);

    a.repository.deleteItem(item);
    exchange();
    EXPECT_FALSE(b.has(item));
    EXPECT_TRUE(b.repository.items(board.id()).isEmpty());
}

TEST_F(SyncServiceIntegration, SynchronizeNowStoresTheClocksDate)
{
    a.switchOn();
    a.repository.upsertByHash(text(u"now"_qs), std::nullopt, a.clock->now());
    a.service->synchronizeNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.settings.lastSyncAt().get().has_value(); }, 60000));
    EXPECT_EQ(a.settings.lastSyncAt().get(), a.clock->now());
    EXPECT_EQ(server->liveRecords().size(), 2); // the item and its representation
}

TEST_F(SyncServiceIntegration, ChangesMadeWhileOffAreSentOnceSwitchedOnAgain)
{
    a.switchOn();
    b.switchOn();
    a.service->setEnabled(false);
    const auto item = a.repository.upsertByHash(text(u"while off"_qs), std::nullopt, a.clock->now());
    exchange();
    EXPECT_FALSE(b.has(item));
    a.switchOn();
    exchange();
    EXPECT_TRUE(b.has(item));
}

TEST_F(SyncServiceIntegration, SwitchingOnWhileALongWriteHoldsTheHistoryLeavesTheGuiThreadFree)
{
    // A long prune, clear or import holds the history's writer.
    std::promise<void> holding;
    std::promise<void> guiReturned;
    bool guiWasBlocked = false;
    std::thread longWrite([&] {
        a.database->write([&](Connection &) {
            holding.set_value();
            guiWasBlocked = guiReturned.get_future().wait_for(30s) == std::future_status::timeout;
        });
    });
    holding.get_future().wait();
    a.service->setEnabled(true);
    QCoreApplication::sendPostedEvents(); // the activation runs here
    EXPECT_EQ(a.service->state(), SyncState::starting());
    guiReturned.set_value();
    longWrite.join();
    EXPECT_FALSE(guiWasBlocked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.service->isActive(); }, 60000));
}

TEST_F(SyncServiceIntegration, AnAddressNotSetUpOrAStoreRefusingFailsAndStoresOff)
{
    Computer unset(server, 3000ns, QString());
    unset.settings.setICloudSyncEnabled(true);
    unset.switchOn();
    EXPECT_EQ(unset.service->state(),
              SyncState::failed(u"Sync is not set up. Enter the address of your PostgreSQL server above."_qs));
    EXPECT_EQ(unset.storedEnabled(), false);

    server->setAvailability(MemoryRecordServer::Availability::refusing);
    a.switchOn();
    EXPECT_EQ(a.service->state(),
              SyncState::failed(u"Sync could not start. The sync server refused the connection."_qs));
    EXPECT_EQ(a.storedEnabled(), false);
    EXPECT_FALSE(a.service->engine());
}

TEST_F(SyncServiceIntegration, AStoreFailingWhileActiveShowsTheRetryingLineAndSyncStaysOn)
{
    a.switchOn();
    EXPECT_EQ(a.statusLine().text, u"Syncing with the server."_qs);
    server->setAvailability(MemoryRecordServer::Availability::unreachable);
    a.repository.upsertByHash(text(u"unsent"_qs), std::nullopt, a.clock->now());
    a.idle();
    a.advance(1s);
    EXPECT_EQ(a.service->state(), SyncState::active());
    EXPECT_EQ(a.statusLine().text,
              u"Sync is retrying — the last attempt failed: The sync server cannot be reached."_qs);
    EXPECT_EQ(a.statusLine().color, SyncStatusLine::Color::warning);
    EXPECT_EQ(a.storedEnabled(), true);

    server->setAvailability(MemoryRecordServer::Availability::reachable);
    a.advance(5min);
    EXPECT_EQ(a.statusLine().text, u"Syncing with the server."_qs);
    EXPECT_EQ(server->liveRecords().size(), 2);
}

TEST_F(SyncServiceIntegration, AtQuitTheEngineStopsAndSyncStaysOn)
{
    a.switchOn();
    exchange();
    const qsizetype before = server->liveRecords().size();
    a.service->stopEngine();
    a.repository.upsertByHash(text(u"after quit"_qs), std::nullopt, a.clock->now());
    a.advance(10min);
    EXPECT_EQ(server->liveRecords().size(), before);
    EXPECT_EQ(a.storedEnabled(), true);
}

} // namespace
} // namespace quorin::testing
