/*
 * Tests how the clipboard repository keeps pinboards and their entries, and how it reports
 * changes. Pinboards and entries get positions one past the largest existing one. Gaps are never
 * closed, and re-adding an entry that is already there keeps its place. Adding a missing item or
 * pinboard fails on a foreign key. Concurrent additions from several threads must still get
 * distinct positions. The observation tests count callbacks to show that each committed write
 * notifies once, while failures and reads do not, and that a callback may itself read and write.
 */
#include "RepositoryFixture.h"
#include "support/QtPrinters.h"

#include <atomic>
#include <thread>

using namespace quorin;
using namespace quorin::testing;

namespace {

using ItemID = ID<ClipboardItem>;
using PinboardID = ID<Pinboard>;

// Name and position together, so a single list comparison checks both the order and the numbers.
QStringList names(const QList<Pinboard> &pinboards)
{
    return each(pinboards,
                [](const Pinboard &pinboard) { return pinboard.name + u'@' + QString::number(pinboard.position); });
}

class Pinboards : public RepositoryTest {
protected:
    ItemID store(const QString &text, qint64 seconds = 0)
    {
        return repository.upsertByHash(plainText(text), std::nullopt, at(seconds));
    }

    // Reads raw positions straight from the table, gaps included, in ascending order.
    QList<qint64> entryPositions(const PinboardID &pinboard)
    {
        return database->read([&](Connection &db) {
            QList<qint64> positions;
            for (const Row &row :
                 db.query(R"(SELECT "position" FROM "pinboardEntries" WHERE "pinboardID" = ? ORDER BY "position")",
                          pinboard.rawIdentifier()))
                positions << row.integer(0);
            return positions;
        });
    }
};

TEST_F(Pinboards, PositionsFollowTheLargestAndLeaveGaps)
{
    const Pinboard first = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.name, u"Work"_qs);
    EXPECT_EQ(first.colorHex, u"#FF3B30"_qs);
    const Pinboard second = repository.createPinboard(u"Home"_qs, u"#34C759"_qs);
    EXPECT_EQ(second.position, 1);
    EXPECT_NE(first.id(), second.id());

    // With `second` (position 1) gone, the largest position is 0, so the next board gets 1.
    repository.deletePinboard(second.id());
    EXPECT_EQ(repository.createPinboard(u"Again"_qs, u"#000000"_qs).position, 1);
    repository.deletePinboard(first.id());
    // With `first` (position 0) gone, the largest is 1, so this board gets 2, and position 0 stays
    // empty.
    EXPECT_EQ(repository.createPinboard(u"Later"_qs, u"#000000"_qs).position, 2);

    // Listed by position, whatever the names or creation order say.
    EXPECT_EQ(names(repository.pinboards()), (QStringList{u"Again@1"_qs, u"Later@2"_qs}));
}

TEST_F(Pinboards, RenameAndRecolorChangeOnlyTheirColumn)
{
    const Pinboard board = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    // The name is stored as given, with the surrounding spaces kept.
    repository.renamePinboard(board.id(), u"  Büro  "_qs);
    repository.recolorPinboard(board.id(), u"#007AFF"_qs);
    // A default-constructed ID matches no row. These three calls change nothing and throw nothing.
    repository.renamePinboard(PinboardID(), u"nobody"_qs);
    repository.recolorPinboard(PinboardID(), u"#111111"_qs);
    repository.deletePinboard(PinboardID());

    const QList<Pinboard> boards = repository.pinboards();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(boards[0], Pinboard(board.id(), u"  Büro  "_qs, u"#007AFF"_qs, 0));
}

TEST_F(Pinboards, EntriesKeepTheirPlaceAndReaddingMovesToTheEnd)
{
    const PinboardID work = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs).id();
    const PinboardID home = repository.createPinboard(u"Home"_qs, u"#34C759"_qs).id();
    EXPECT_TRUE(repository.items(work).isEmpty());
    // Listing a pinboard that does not exist gives an empty list, not an error.
    EXPECT_TRUE(repository.items(PinboardID()).isEmpty());

    // Added in an order that is neither by time nor by text.
    const ItemID b = store(u"b"_qs, 30), a = store(u"a"_qs, 10), c = store(u"c"_qs, 20);
    // Entries are listed in the order they were added, not by time or text.
    repository.addToPinboard(b, work);
    repository.addToPinboard(a, work);
    repository.addToPinboard(c, work);
    repository.addToPinboard(b, work); // already there: stays first
    EXPECT_EQ(texts(repository.items(work)), (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
    EXPECT_EQ(entryPositions(work), (QList<qint64>{0, 1, 2}));

    repository.addToPinboard(c, home);
    EXPECT_EQ(entryPositions(home), QList<qint64>{0});

    repository.removeFromPinboard(a, work);
    repository.removeFromPinboard(a, work); // not on it: no effect
    repository.removeFromPinboard(a, home);
    // Removing the middle entry leaves positions 0 and 2.
    EXPECT_EQ(entryPositions(work), (QList<qint64>{0, 2})); // never renumbered
    // Re-added after removal, the entry gets the largest position plus one: 2+1=3.
    repository.addToPinboard(a, work);
    EXPECT_EQ(texts(repository.items(work)), (QStringList{u"b"_qs, u"c"_qs, u"a"_qs}));
    EXPECT_EQ(entryPositions(work), (QList<qint64>{0, 2, 3}));

    // Deleting the pinboard keeps its items; deleting an item drops its entries.
    repository.deleteItem(c);
    // Deleting item c removed its only entry on home.
    EXPECT_TRUE(repository.items(home).isEmpty());
    repository.deletePinboard(work);
    // Items a and b remain after the pinboard is deleted.
    EXPECT_EQ(repository.recentItems(-1).size(), 2);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "pinboardEntries")"), 0);
}

TEST_F(Pinboards, AddingAMissingItemOrPinboardFailsAndChangesNothing)
{
    const PinboardID board = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs).id();
    const ItemID item = store(u"x"_qs);
    // Each pair has one default ID that names no row, so the insert breaks a foreign key.
    for (const auto &[missingItem, missingBoard] : {std::pair{ItemID(), board}, std::pair{item, PinboardID()}}) {
        const auto error = failure([&] { repository.addToPinboard(missingItem, missingBoard); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), PersistenceError::Kind::database);
        EXPECT_TRUE(error->description().contains(u"FOREIGN KEY"_qs)) << error->description().toStdString();
    }
    // Neither failed attempt left a row behind.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "pinboardEntries")"), 0);
}

TEST_F(Pinboards, ConcurrentAdditionsNeverShareAPosition)
{
    // A file database instead of the fixture's, so that the threads can write through separate
    // connections at the same time.
    const std::shared_ptr<DatabaseWriter> file = AppDatabase::appDatabase(false);
    const ClipboardRepository shared = ClipboardRepository::live(file);
    const PinboardID board = shared.createPinboard(u"Busy"_qs, u"#000000"_qs).id();
    QList<ItemID> items;
    for (int i = 0; i < 40; ++i)
        items << shared.upsertByHash(plainText(QString::number(i)), std::nullopt, at(i));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes items t, t+4, t+8 and so on, and also adds each one's successor,
            // which belongs to the next thread. So every item is added twice, by two threads
            // racing.
            for (int i = t; i < items.size(); i += 4) {
                shared.addToPinboard(items[i], board);
                // For i=39 this wraps around to item 0.
                shared.addToPinboard(items[(i + 1) % items.size()], board); // races with the next thread
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const QList<qint64> positions = file->read([&](Connection &db) {
        QList<qint64> values;
        for (const Row &row : db.query(R"(SELECT "position" FROM "pinboardEntries" ORDER BY "position")"))
            values << row.integer(0);
        return values;
    });
    // Exactly 40 entries at positions 0 to 39: no duplicates from the races and no gaps.
    ASSERT_EQ(positions.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(positions[i], i);
}

// --- change observation -------------------------------------------------------

class Observation : public RepositoryTest {};

TEST_F(Observation, EachCommittedWriteNotifiesOnceAndFailuresNever)
{
    std::atomic<int> notifications = 0;
    ObservationHandle handle = repository.observeChanges([&] { ++notifications; });
    EXPECT_EQ(notifications, 0);

    const ItemID item = repository.upsertByHash(plainText(u"one"_qs), std::nullopt, at(0));
    EXPECT_EQ(notifications, 1);
    const PinboardID board = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs).id();
    EXPECT_EQ(notifications, 2);
    repository.addToPinboard(item, board);
    EXPECT_EQ(notifications, 3);

    // Rolled back: no notice.
    EXPECT_TRUE(failure([&] { repository.addToPinboard(ItemID(), board); }).has_value());
    // A search for a lone double quote fails and must not count as a change.
    EXPECT_TRUE(failure([&] { repository.search(u"\""_qs, 1); }).has_value());
    EXPECT_EQ(notifications, 3);
    // Reads are no changes.
    repository.recentItems(10);
    repository.items(board);
    EXPECT_EQ(notifications, 3);
    // Another writer of the same database is heard too.
    database->write([](Connection &db) { db.execute(R"(UPDATE "pinboards" SET "name" = 'Renamed')"); });
    // A write made straight through the database also notifies.
    EXPECT_EQ(notifications, 4);

    handle.cancel();
    repository.upsertByHash(plainText(u"two"_qs), std::nullopt, at(1));
    // After cancel, writes no longer reach the callback.
    EXPECT_EQ(notifications, 4);
}

TEST_F(Observation, ReleasingTheLastHandleEndsTheObservation)
{
    int notifications = 0;
    {
        // The handle is destroyed when the scope ends, which ends the observation.
        const ObservationHandle handle = repository.observeChanges([&] { ++notifications; });
        repository.upsertByHash(plainText(u"one"_qs), std::nullopt, at(0));
    }
    repository.upsertByHash(plainText(u"two"_qs), std::nullopt, at(1));
    // Only the write made while the handle lived was counted.
    EXPECT_EQ(notifications, 1);
}

TEST(ObservationReentrancy, ACallbackMayReloadAndWriteThroughTheRepository)
{
    // Both kinds of database: one connection in memory, and a pool on a file.
    for (const bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "in memory" : "file");
        // Each kind of database runs the same callback steps.
        const ClipboardRepository repository = ClipboardRepository::live(AppDatabase::appDatabase(inMemory));
        QList<int> reloadSizes;
        bool touched = false;
        const ObservationHandle handle = repository.observeChanges([&] {
            const QList<ClipboardItem> items = repository.recentItems(10);
            reloadSizes << int(items.size());
            // The callback touches only once, so the write it makes from inside the callback
            // cannot keep notifying forever.
            if (!touched && !items.isEmpty()) {
                touched = true;
                repository.touch(items.first().id(), at(100)); // a write from inside: notifies again
            }
        });
        repository.upsertByHash(plainText(u"one"_qs), std::nullopt, at(0));
        repository.upsertByHash(plainText(u"two"_qs), std::nullopt, at(1));
        // Traced: "one" notifies with 1 item, and the touch inside the callback notifies again,
        // still with 1. Then "two" notifies with 2 items, giving {1, 1, 2}.
        EXPECT_EQ(reloadSizes, (QList<int>{1, 1, 2}));
        // The touch at time 100 left "one" as the newest item, with a copy count of 2.
        EXPECT_EQ(repository.recentItems(1).first().copyCount, 2);
    }
}

} // namespace
