/*
 * Integration tests that run SyncService over the real engine factory with two or three simulated
 * computers in one process, all sharing one MemoryRecordServer. Each Computer owns a temporary
 * folder, an INI settings file, a ManualClock, an in-memory app database and a repository. Its
 * engine opens a MemoryRecordStore on the shared server, wrapped in an EncryptedRecordStore when
 * the Computer has a keyring. Tests switch sync on, change one repository, then advance the clocks
 * so the engines send and fetch. Results are checked in the other repository, in the server's live
 * records, and in the status line and stored preference.
 */
#include "Core/ManualClock.h"
#include "Database/Connection.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "SettingsFeature/SyncService.h"
#include "SettingsFeature/SyncStatusLine.h"
#include "Sync/Engine/SyncEngineFactory.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/MemoryRecordServer.h"
#include "Sync/Stores/MemoryRecordStore.h"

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
    // Dereferences the classification result without a check, so the plain-text entry is expected
    // to always classify.
    return *classify({{QString(PasteboardTypeID::plainText), value.toUtf8()}});
}

// How a computer's store reaches the server: in the clear, or sealed with
// the sync passphrase it was given (none yet: an empty one).
struct Encryption {
    QString passphrase;
};

// Members are initialised in declaration order: settings and the key file read paths in folder,
// and repository wraps database. Keep that order when adding fields.
struct Computer {
    Computer(std::shared_ptr<MemoryRecordServer> server, std::chrono::nanoseconds clockOffset,
             const QString &address = u"postgresql://me@localhost/quorin"_qs,
             std::optional<Encryption> encryption = std::nullopt)
    {
        clock->advance(clockOffset); // two computers' times never tie
        settings.setSyncServerURI(address);
        if (encryption) {
            // The key file sits in this Computer's own temporary folder, so each computer keeps
            // its own key.
            keyring = std::make_shared<SyncKeyring>(SyncKeyFile(folder.filePath(u"sync-key"_qs)));
            keyring->setPassphrase(encryption->passphrase, true);
        }
        // The store factory ignores the connection parameters. Every store the engine opens
        // reaches the same shared server, through copies of the server and keyring pointers.
        service = std::make_unique<SyncService>(
            settings,
            makeSyncEngine(
                settings, clock,
                [server, keyring = keyring](const SyncConnectionParameters &) -> std::unique_ptr<RecordStore> {
                    auto store = std::make_unique<MemoryRecordStore>(server);
                    // Without a keyring the records go to the server in the clear. With one, every
                    // record passes through the sealing store.
                    if (!keyring)
                        return store;
                    return std::make_unique<EncryptedRecordStore>(std::move(store), keyring, PassphraseLimits{1, 8192});
                },
                database),
            [clock = clock] { return clock->now(); }, keyring);
    }
    // The engine is stopped explicitly before any member is destroyed. service is declared last,
    // so it is also destroyed first.
    ~Computer() { service->stopEngine(); }

    void switchOn()
    {
        service->setEnabled(true);
        // setEnabled only queues the activation. Posted events must be delivered before the state
        // can leave off.
        QCoreApplication::sendPostedEvents();
        // The wait ends in either active or failed, so callers assert the resulting state
        // themselves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->state().is(SyncState::Case::starting); }, 60000));
        idle();
    }
    // Waits until the engine has done what is due, and its activity has
    // reached the service.
    void idle()
    {
        // engine() is null after a failed activation or a stop, and then there is nothing to wait
        // for.
        if (service->engine())
            service->engine()->waitUntilIdle();
        // Processing events delivers the engine's queued activity and outcomes to the service on
        // this thread.
        QCoreApplication::processEvents();
    }
    void advance(Clock::Duration delta)
    {
        // Advancing the manual clock makes timed sends, retries and fetches due. idle then lets
        // them run.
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
        // Opens a fresh QSettings on the same file, so the value is what a new process would read
        // rather than the live SettingsStore's view. An absent key gives nullopt.
        const QVariant value =
            QSettings(folder.filePath(u"Quorin.conf"_qs), QSettings::IniFormat).value(u"quorinICloudSyncEnabled"_qs);
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }

    QTemporaryDir folder;
    std::shared_ptr<SyncKeyring> keyring;
    SettingsStore settings{std::make_unique<QSettings>(folder.filePath(u"Quorin.conf"_qs), QSettings::IniFormat)};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
    std::unique_ptr<SyncService> service;
};

// Rounds of sends and notified fetches on both computers.
void exchangeBetween(Computer &a, Computer &b)
{
    // Three one-second rounds, a then b, let a change from either side be sent and then fetched by
    // the other before the checks run.
    for (int round = 0; round < 3; ++round) {
        a.advance(1s);
        b.advance(1s);
    }
}

class SyncServiceIntegration : public ::testing::Test {
protected:
    void exchange() { exchangeBetween(a, b); }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    // Distinct offsets of 1000 ns and 2000 ns keep the two clocks apart from the start.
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

    // Deleting the item on A must also empty the pinboard on B, not just remove the item.
    a.repository.deleteItem(item);
    exchange();
    EXPECT_FALSE(b.has(item));
    EXPECT_TRUE(b.repository.items(board.id()).isEmpty());
}

TEST_F(SyncServiceIntegration, SynchronizeNowStoresTheClocksDate)
{
    a.switchOn();
    a.settings.setLastSyncAt(std::nullopt); // the date of the first exchange, which the start ran
    a.repository.upsertByHash(text(u"now"_qs), std::nullopt, a.clock->now());
    // The synchronisation runs asynchronously, so the date is polled. The clock has not moved, so
    // the stamp equals now().
    a.service->synchronizeNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.settings.lastSyncAt().get().has_value(); }, 60000));
    EXPECT_EQ(a.settings.lastSyncAt().get(), a.clock->now());
    EXPECT_EQ(server->liveRecords().size(), 2); // the item and its representation
}

TEST_F(SyncServiceIntegration, TheEnginesOwnExchangesSetTheLastSync)
{
    a.switchOn(); // its first exchange runs right after the start
    ASSERT_TRUE(a.service->isActive());
    EXPECT_EQ(a.settings.lastSyncAt().get(), a.clock->now());
    // The clock moves an hour without letting the engine run, so the later stamp is clearly
    // distinct from the first one.
    a.clock->advance(1h);
    a.repository.upsertByHash(text(u"sent on its own"_qs), std::nullopt, a.clock->now());
    // idle lets the engine notice the local change, and the one-second advance then makes the
    // delayed send due.
    a.idle();
    a.advance(1s); // the send after a local change
    EXPECT_EQ(server->liveRecords().size(), 2);
    EXPECT_EQ(a.settings.lastSyncAt().get(), a.clock->now());
}

TEST_F(SyncServiceIntegration, ChangesMadeWhileOffAreSentOnceSwitchedOnAgain)
{
    a.switchOn();
    b.switchOn();
    // Switching off keeps the local history. The item written now is held back until sync is
    // switched on again.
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
    // If activating blocked the GUI thread on the held writer, guiReturned would never be set in
    // time. The writer's 30 s wait would then time out and set guiWasBlocked.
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
    // The activation returned while the writer is still held, so the start cannot have progressed
    // past starting.
    EXPECT_EQ(a.service->state(), SyncState::starting());
    guiReturned.set_value();
    longWrite.join();
    // guiWasBlocked is read only after join, so the writer thread has finished writing it.
    EXPECT_FALSE(guiWasBlocked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.service->isActive(); }, 60000));
}

TEST_F(SyncServiceIntegration, AnAddressNotSetUpOrAStoreRefusingFailsAndStoresOff)
{
    // An empty server address makes the activation fail before any store is opened.
    Computer unset(server, 3000ns, QString());
    // The preference is stored on first, so the check below shows the failure writing it back to
    // off.
    unset.settings.setICloudSyncEnabled(true);
    unset.switchOn();
    EXPECT_EQ(unset.service->state(),
              SyncState::failed(u"Sync is not set up. Enter the address of your PostgreSQL server above."_qs));
    EXPECT_EQ(unset.storedEnabled(), false);

    // The server now refuses connections, so A's start fails and no engine is kept.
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
    // Only the transport fails here. The service state stays active and the failure shows up
    // through the status line.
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
    // Five minutes of clock time give the engine's retry a chance to run against the reachable
    // server and send the pending item.
    a.advance(5min);
    EXPECT_EQ(a.statusLine().text, u"Syncing with the server."_qs);
    EXPECT_EQ(server->liveRecords().size(), 2);
}

TEST_F(SyncServiceIntegration, AtQuitTheEngineStopsAndSyncStaysOn)
{
    a.switchOn();
    exchange();
    const qsizetype before = server->liveRecords().size();
    // stopEngine, unlike setEnabled(false), leaves the stored preference on. The change made after
    // it must not reach the server.
    a.service->stopEngine();
    a.repository.upsertByHash(text(u"after quit"_qs), std::nullopt, a.clock->now());
    a.advance(10min);
    EXPECT_EQ(server->liveRecords().size(), before);
    EXPECT_EQ(a.storedEnabled(), true);
}

class EncryptedSyncIntegration : public ::testing::Test {
protected:
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    const QString address = u"postgresql://me@localhost/quorin"_qs;
    Computer a{server, 1000ns, address, Encryption{u"one passphrase"_qs}};
    Computer b{server, 2000ns, address, Encryption{u"one passphrase"_qs}};
};

// C's passphrase differs from the others only in the case of its first letter.
TEST_F(EncryptedSyncIntegration, TheSamePassphraseConvergesAndAWrongOneIsRefusedWritingNothing)
{
    a.switchOn();
    b.switchOn();
    ASSERT_TRUE(a.service->isActive());
    ASSERT_TRUE(b.service->isActive());
    const auto fromA = a.repository.upsertByHash(text(u"from A"_qs), std::nullopt, a.clock->now());
    const auto fromB = b.repository.upsertByHash(text(u"from B"_qs), std::nullopt, b.clock->now());
    exchangeBetween(a, b);
    EXPECT_TRUE(b.has(fromA));
    EXPECT_TRUE(a.has(fromB));

    const QList<SyncRecord> before = server->liveRecords();
    Computer c{server, 3000ns, address, Encryption{u"One passphrase"_qs}};
    // C has a local item before switching on. The unchanged server records show that the refusal
    // wrote nothing, not even this item.
    c.repository.upsertByHash(text(u"from C"_qs), std::nullopt, c.clock->now());
    c.switchOn();
    EXPECT_TRUE(c.service->state().is(SyncState::Case::failed));
    const SyncStatusLine line = c.statusLine();
    EXPECT_TRUE(line.text.contains(u"The sync passphrase is wrong"_qs)) << line.text.toStdString();
    EXPECT_EQ(line.color, SyncStatusLine::Color::red);
    EXPECT_EQ(c.storedEnabled(), false);
    // After a refused passphrase, no key is kept.
    EXPECT_FALSE(c.keyring->hasKey());
    EXPECT_FALSE(c.has(fromA));
    EXPECT_EQ(server->liveRecords(), before);

    // The right passphrase, typed after the refusal: C joins.
    c.keyring->setPassphrase(u"one passphrase"_qs, true);
    c.switchOn();
    EXPECT_TRUE(c.service->isActive());
    EXPECT_TRUE(c.keyring->hasKey());
    EXPECT_TRUE(c.has(fromA));
}

TEST_F(EncryptedSyncIntegration, RecordsWhoseSealedValuesWereSwappedOnTheServerAreSkippedAndCounted)
{
    a.switchOn();
    const auto one = a.repository.upsertByHash(text(u"first secret"_qs), std::nullopt, a.clock->now());
    const auto two = a.repository.upsertByHash(text(u"second secret"_qs), std::nullopt, a.clock->now());
    // The one-second and then five-second advances give the engine time to send both items and
    // their representations.
    a.advance(1s);
    a.advance(5s);

    QList<SyncRecord> items = server->liveRecords();
    // Only the item records are tampered with. The representation records stay as they were sent.
    items.removeIf([](const SyncRecord &record) { return record.type != u"clipboardItems"_qs; });
    ASSERT_EQ(items.size(), 2);
    // Swapping the sealed values gives each record name the other record's ciphertext. Both are
    // then written back as if by another device.
    std::swap(items[0].values, items[1].values);
    for (const SyncRecord &record : std::as_const(items))
        server->changeAsAnotherDevice(record);

    b.switchOn();
    ASSERT_TRUE(b.service->isActive());
    EXPECT_FALSE(b.has(one));
    EXPECT_FALSE(b.has(two));
    // The keyring counts the two records whose sealed values do not belong to their names.
    EXPECT_EQ(b.keyring->skippedCount(), 2);
    // Even the untouched representation records of the two skipped items must not appear in B's
    // database.
    const auto representations = b.database->read([](Connection &connection) {
        return connection.query("SELECT count(*) FROM itemRepresentations").first([](const Row &row) {
            return row.integer(0);
        });
    });
    EXPECT_EQ(representations, 0) << "nothing of the two items is applied";
}

TEST_F(SyncServiceIntegration, APlainServerEndsSealedOnceAPassphraseIsSetWithNothingLost)
{
    // Today's format: A syncs in the clear.
    a.switchOn();
    const auto item = a.repository.upsertByHash(text(u"sent in the clear"_qs), std::nullopt, a.clock->now());
    const Pinboard board = a.repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    a.repository.addToPinboard(item, board.id());
    a.advance(1s);
    a.advance(5s);
    // A is stopped so that only C writes from here on. records is the count of plain records
    // before C joins.
    a.service->stopEngine();
    const qsizetype records = server->liveRecords().size();
    ASSERT_GE(records, 4);

    Computer c{server, 3000ns, u"postgresql://me@localhost/quorin"_qs, Encryption{u"new passphrase"_qs}};
    c.switchOn();
    ASSERT_TRUE(c.service->isActive());
    // Extra rounds let C fetch the plain records and rewrite them sealed.
    for (int round = 0; round < 3; ++round)
        c.advance(1s);
    EXPECT_EQ(c.repository.item(item)->textContent, u"sent in the clear"_qs);
    EXPECT_EQ(c.repository.items(board.id()).size(), 1);

    const QList<SyncRecord> live = server->liveRecords();
    // C adds exactly one record, its key record, beside the rewritten ones.
    EXPECT_EQ(live.size(), records + 1) << "the records and the key record";
    for (const SyncRecord &record : live) {
        // Every record except the key record must carry only the sealed value, so no plain field
        // is left on the server.
        if (record.name != EncryptedRecordStore::keyRecordName) {
            EXPECT_EQ(record.values.keys(), QStringList{EncryptedRecordStore::sealedKey}) << record.name.toStdString();
        }
    }
}

} // namespace
} // namespace quorin::testing
