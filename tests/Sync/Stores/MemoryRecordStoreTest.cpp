/*
 * Runs the shared RecordStoreContract suite against MemoryRecordStore over an in-process
 * MemoryRecordServer, then checks the server's test controls: availability, injected failures,
 * another device's changes and dropped notifications. MemoryHarness maps the contract's block,
 * wait and unblock steps for a modify onto the server's hold, waitUntilHeld and release calls.
 * MemoryRecordServerTest opens every store over one shared server, so availability or account
 * changes made on the server reach each store.
 */
#include "Sync/Stores/MemoryRecordStore.h"

#include "Sync/Stores/RecordStoreContract.h"

#include <QSignalSpy>

namespace quorin::testing {
namespace {

struct MemoryHarness {
    static constexpr bool remakesRecordsGoneWithoutADeletion = false;

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();

    void setUp() {}
    std::unique_ptr<RecordStore> makeStore() { return std::make_unique<MemoryRecordStore>(server); }
    void deleteZone() { server->deleteZone(); }
    // Holds the next modify on the server, so a modify started elsewhere stalls until
    // unblockModify releases it.
    void blockModify() { server->holdNextCall(RecordStore::Operation::modify); }
    void waitUntilModifyBlocked() { server->waitUntilHeld(); }
    void unblockModify() { server->release(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, RecordStoreContract, ::testing::Types<MemoryHarness>);

using Kind = RecordStoreError::Kind;
using Operation = RecordStore::Operation;

class MemoryRecordServerTest : public ::testing::Test {
protected:
    std::unique_ptr<MemoryRecordStore> openStore()
    {
        auto store = std::make_unique<MemoryRecordStore>(server);
        store->open();
        // Opening and then ensuring the zone gives each test a zone to write in.
        store->ensureZone();
        return store;
    }

    // Yields the kind of a thrown RecordStoreError, or nullopt when the call returns; any other
    // exception passes through.
    std::optional<Kind> failureOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const RecordStoreError &error) {
            return error.kind();
        }
        return std::nullopt;
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
};

TEST_F(MemoryRecordServerTest, AnUnavailableServerFailsEveryCallAsItSays)
{
    const auto store = openStore();
    server->setAvailability(MemoryRecordServer::Availability::unreachable);
    // Both a fresh store's open and a call on an already open store fail while the server is
    // unreachable.
    EXPECT_EQ(failureOf([&] { MemoryRecordStore(server).open(); }), Kind::unreachable);
    EXPECT_EQ(failureOf([&] { store->fetchChanges({}, 10); }), Kind::unreachable);
    server->setAvailability(MemoryRecordServer::Availability::refusing);
    EXPECT_EQ(failureOf([&] { MemoryRecordStore(server).open(); }), Kind::refused);
    server->setAvailability(MemoryRecordServer::Availability::reachable);
    EXPECT_EQ(failureOf([&] { store->fetchChanges({}, 10); }), std::nullopt);

    MemoryRecordStore closed(server);
    // A store that was never opened fails accountID as failed, while the server is reachable.
    EXPECT_EQ(failureOf([&] { closed.accountID(); }), Kind::failed);
}

TEST_F(MemoryRecordServerTest, InjectedFailuresHitTheChosenCall)
{
    const auto store = openStore();
    const RecordStoreError lost(Kind::unreachable, QStringLiteral("lost"));
    const SyncRecord first = itemRecord(QStringLiteral("first"));
    const SyncRecord second = itemRecord(QStringLiteral("second"));
    const SyncRecord third = itemRecord(QStringLiteral("third"));

    // The second modify fails before it changes anything.
    server->failNextCall(Operation::modify, lost, 1);
    // The failure waits out one call, hits the next only once, and then calls succeed again, so
    // only first is stored.
    EXPECT_EQ(failureOf([&] { store->modify({first}, {}); }), std::nullopt);
    EXPECT_EQ(failureOf([&] { store->modify({second}, {}); }), Kind::unreachable);
    EXPECT_EQ(failureOf([&] { store->modify({}, {}); }), std::nullopt);
    EXPECT_EQ(server->liveRecords().size(), 1);

    // A reply lost after the change was made: the change stands.
    server->failNextCall(Operation::modify, lost, 0, true);
    EXPECT_EQ(failureOf([&] { store->modify({third}, {}); }), Kind::unreachable);
    EXPECT_EQ(store->fetchRecords({third.name}).size(), 1);
}

TEST_F(MemoryRecordServerTest, AnotherDevicesChangeConflictsAndIsAnnounced)
{
    const auto store = openStore();
    int notified = 0;
    const TimerHandle subscription = store->subscribe([&notified] { ++notified; });
    SyncRecord record = itemRecord(QStringLiteral("mine"));
    record.changeTag = saveNew(*store, record);

    // A dropped notification never arrives; the next one does.
    server->dropNotifications(1);
    const ChangeTag dropped = server->changeAsAnotherDevice(retitled(record, QStringLiteral("dropped")));
    const ChangeTag theirs = server->changeAsAnotherDevice(retitled(record, QStringLiteral("theirs")));
    // Each change takes a higher tag, including the one whose notification is dropped.
    EXPECT_GT(theirs, dropped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified > 0; }, 60'000));
    // Handling events once more lets any further notification arrive before the count, so exactly
    // one shows the dropped one never came.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 1);

    const QList<ModifyResult> results = store->modify({retitled(record, QStringLiteral("late"))}, {});
    ASSERT_EQ(results.size(), 1);
    // The record still carries the tag saveNew returned, older than theirs, so the save conflicts
    // and reports the server's version tagged theirs.
    EXPECT_EQ(results[0].status, ModifyResult::Status::serverRecordChanged);
    EXPECT_EQ(results[0].serverRecord, asStored(retitled(record, QStringLiteral("theirs")), theirs));

    // Another account behind the same server.
    const QUuid before = store->accountID();
    server->setAccountID(QUuid::createUuid());
    EXPECT_NE(store->accountID(), before);
}

} // namespace
} // namespace quorin::testing
