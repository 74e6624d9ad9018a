#include "Sync/Metadata/FullScans.h"
#include "SyncReplica.h"

#include "Core/Logging.h"
#include "Domain/SqlEncoding.h"
#include "Sync/Exchange/ExchangeRows.h"
#include "Sync/Exchange/RecordReceiver.h"
#include "Sync/Exchange/RecordSender.h"
#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SetRule.h"
#include "Sync/Records/SyncRows.h"
#include "Sync/Stores/RecordStoreError.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ResidentMappedBytes.h"

#include <QDir>
#include <QTemporaryDir>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

class SyncExchangeTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();

    std::unique_ptr<SyncReplica> replica(std::chrono::nanoseconds offset)
    {
        auto made = std::make_unique<SyncReplica>(std::make_shared<MemoryRecordStore>(server), offset);
        made->connect();
        return made;
    }

    std::optional<SyncRecord> serverRecord(const QString &name)
    {
        for (const SyncRecord &record : server->liveRecords()) {
            if (record.name == name)
                return record;
        }
        return std::nullopt;
    }

    static QString representationName(const ItemRepresentation &representation)
    {
        return SyncRecord::recordName(representation.id().rawIdentifier(), u"itemRepresentations"_qs);
    }

    // A and B anew, on a new server: one case of a table.
    void startOver()
    {
        server = std::make_shared<MemoryRecordServer>();
        a = replica(1000ns);
        b = replica(2000ns);
    }

    // A list of files copied on A, as A sent it: its item and its files.
    struct SentList {
        ID<ClipboardItem> id;
        SyncRecord item;
        QList<SyncRecord> files;
    };

    // Copies a list of `files` files on A and syncs it, then starts a new
    // server, empty, with B a new computer on it and `sender` a store that
    // puts records there as another computer would.
    SentList sendListThenEmptyTheServer(int files)
    {
        SentList list;
        list.id = a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
        a->sync();
        list.item = *serverRecord(SyncRecord::recordName(list.id.rawIdentifier(), u"clipboardItems"_qs));
        list.files = server->liveRecords();
        list.files.removeIf([](const SyncRecord &record) { return record.type != u"itemRepresentations"_qs; });
        server = std::make_shared<MemoryRecordServer>();
        sender = std::make_unique<MemoryRecordStore>(server);
        sender->open();
        sender->ensureZone();
        b = replica(2000ns);
        return list;
    }

    std::unique_ptr<SyncReplica> a = replica(1000ns);
    std::unique_ptr<SyncReplica> b = replica(2000ns);
    std::unique_ptr<MemoryRecordStore> sender;
};

TEST_F(SyncExchangeTest, AnItemWithItsRepresentationReachesTheOtherHistory)
{
    const auto id = a->repository.upsertByHash(textContent(u"hello"_qs), u"org.example"_qs, a->now());
    a->sync();
    b->sync();
    const auto item = b->repository.item(id);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item, *a->repository.item(id));
    EXPECT_EQ(b->repository.representations(id), a->repository.representations(id));
    EXPECT_TRUE(a->pending().isEmpty());
    EXPECT_TRUE(b->pending().isEmpty());
}

TEST_F(SyncExchangeTest, TheNewerOfTwoUnsentEditsWinsOnBothInEitherOrder)
{
    for (const bool bIsNewer : {true, false}) {
        SCOPED_TRACE(bIsNewer ? "the sender's edit is newer" : "the other edit is newer");
        const auto id =
            a->repository.upsertByHash(textContent(QStringLiteral("edited %1").arg(bIsNewer)), std::nullopt, a->now());
        a->sync();
        b->sync();
        // The newer edit is made on a clock a minute ahead of the other.
        SyncReplica &newer = bIsNewer ? *b : *a;
        SyncReplica &older = bIsNewer ? *a : *b;
        newer.clock->advance(std::chrono::nanoseconds(std::max<qint64>(0, older.clock->nanosecondsSinceEpoch()
                                                                              - newer.clock->nanosecondsSinceEpoch()))
                             + 1min);
        a->repository.renameItem(id, u"from A"_qs);
        b->repository.renameItem(id, u"from B"_qs);
        b->sync(); // B sends first; A's edit is still unsent
        a->sync();
        b->sync();
        const QString winner = bIsNewer ? u"from B"_qs : u"from A"_qs;
        EXPECT_EQ(a->repository.item(id)->name, winner);
        EXPECT_EQ(b->repository.item(id)->name, winner);
        EXPECT_EQ(serverRecord(itemName(id))->value(u"name"_qs), SyncValue::text(winner));
    }
}

TEST_F(SyncExchangeTest, AnEditMadeAfterReceivingOneFromAClockAheadWins)
{
    const auto id = a->repository.upsertByHash(textContent(u"skewed"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    b->clock->advance(1h); // B's clock runs an hour fast
    b->repository.renameItem(id, u"from B"_qs);
    b->sync();
    a->sync();
    ASSERT_EQ(a->repository.item(id)->name, u"from B"_qs);
    a->clock->advance(10s);
    a->repository.renameItem(id, u"from A"_qs);
    a->sync();
    b->sync();
    EXPECT_EQ(a->repository.item(id)->name, u"from A"_qs);
    EXPECT_EQ(b->repository.item(id)->name, u"from A"_qs);
    EXPECT_EQ(serverRecord(itemName(id))->value(u"name"_qs), SyncValue::text(u"from A"_qs));
}

TEST_F(SyncExchangeTest, AnOlderUnsentEditLosesToANewerOneAlsoWhenItsRowChangesLater)
{
    const auto id = a->repository.upsertByHash(textContent(u"shared"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->repository.renameItem(id, u"from A"_qs); // not sent
    b->clock->advance(1min);
    b->repository.renameItem(id, u"from B"_qs);
    b->sync();
    a->clock->advance(2min);
    const QDateTime pasted = a->now();
    a->repository.touch(id, pasted); // a paste: the count and time change
    a->sync();
    b->sync();
    for (SyncReplica *replica : {a.get(), b.get()}) {
        const ClipboardItem item = *replica->repository.item(id);
        EXPECT_EQ(item.name, u"from B"_qs);
        EXPECT_EQ(item.lastCopiedAt, pasted);
        EXPECT_EQ(item.copyCount, 2);
    }
}

TEST_F(SyncExchangeTest, ADeletionNotYetConfirmedBeatsAnIncomingSave)
{
    const auto id = a->repository.upsertByHash(textContent(u"doomed"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->repository.deleteItem(id);
    b->clock->advance(1min);
    b->repository.renameItem(id, u"renamed there"_qs);
    b->sync();
    a->exchange->fetchAll(); // the rename arrives before A's deletion went out
    EXPECT_FALSE(a->repository.item(id).has_value());
    a->sync();
    b->sync();
    EXPECT_FALSE(b->repository.item(id).has_value());
    EXPECT_TRUE(server->deletedRecordNames().contains(itemName(id)));
}

TEST_F(SyncExchangeTest, AnEditOfAnItemDeletedOnTheServerDeletesItHereWithItsChildren)
{
    const auto id =
        a->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nimage", 13)), std::nullopt, a->now());
    const Pinboard board = a->repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    a->repository.addToPinboard(id, board.id());
    a->sync();
    b->sync();
    b->repository.deleteItem(id);
    b->sync();
    a->repository.renameItem(id, u"edited"_qs);
    a->exchange->sendAll(); // the server answers: unknown item
    EXPECT_FALSE(a->repository.item(id).has_value());
    EXPECT_TRUE(a->repository.representations(id).isEmpty());
    EXPECT_TRUE(a->repository.items(board.id()).isEmpty());
    a->sync();
    EXPECT_TRUE(a->pending().isEmpty());
    EXPECT_EQ(a->count(R"(SELECT count(*) FROM "sync_records" WHERE "state" = 'live' AND "type" <> 'pinboards')"), 0);
}

TEST_F(SyncExchangeTest, AChangedServerCopyIsMergedAndTheSaveSentAgain)
{
    const auto id = a->repository.upsertByHash(textContent(u"shared"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->repository.renameItem(id, u"named by A"_qs);
    b->repository.updateSummary(id, u"summarised by B"_qs);
    b->sync();
    a->exchange->sendAll(); // rejected once, merged, sent again
    EXPECT_TRUE(a->pending().isEmpty());
    const SyncRecord record = *serverRecord(itemName(id));
    EXPECT_EQ(record.value(u"name"_qs), SyncValue::text(u"named by A"_qs));
    EXPECT_EQ(record.value(u"summary"_qs), SyncValue::text(u"summarised by B"_qs));
    b->sync();
    EXPECT_EQ(b->repository.item(id)->name, u"named by A"_qs);
    EXPECT_EQ(a->repository.item(id)->summary, u"summarised by B"_qs);
}

// ---------------------------------------------------------------- parking and resurrection

TEST_F(SyncExchangeTest, ARepresentationBeforeItsItemWaitsAndIsDroppedWhenTheItemIsDeleted)
{
    const auto id =
        a->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nfirst", 13)), std::nullopt, a->now());
    const auto other =
        a->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nsecond", 14)), std::nullopt, a->now());
    a->sync();
    // The representations come before their items, as another device might
    // send them.
    for (const auto &item : {id, other}) {
        const SyncRecord representation =
            *serverRecord(representationName(a->repository.representations(item).front()));
        server->changeAsAnotherDevice(representation);
    }
    b->exchange->fetchAll();
    EXPECT_TRUE(b->repository.item(id).has_value());
    EXPECT_EQ(b->repository.representations(id), a->repository.representations(id));
    EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);

    // A representation whose item is deleted before it arrives goes with it.
    auto c = replica(3000ns);
    const auto third =
        a->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nthird", 13)), std::nullopt, a->now());
    a->sync();
    const ItemRepresentation representation = a->repository.representations(third).front();
    c->exchange->fetchPage(1000);
    server->changeAsAnotherDevice(*serverRecord(representationName(representation)));
    a->repository.deleteItem(third);
    a->sync();
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    c->exchange->fetchAll();
    EXPECT_FALSE(c->repository.item(third).has_value());
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "sync_assets")"), 0);
}

TEST_F(SyncExchangeTest, AnItemPrunedHereComesBackWholeWhenTouchedOrPinnedElsewhere)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\nkept elsewhere", 22);
    const auto touched = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
    const auto pinned = a->repository.upsertByHash(textContent(u"pin me"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->clock->advance(48h);
    EXPECT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 2);
    a->sync();
    EXPECT_TRUE(server->deletedRecordNames().isEmpty()); // a prune stays here

    b->repository.touch(touched, b->now());
    const Pinboard board = b->repository.createPinboard(u"Keep"_qs, u"#FF3B30"_qs);
    b->repository.addToPinboard(pinned, board.id());
    b->sync();
    a->sync();
    EXPECT_EQ(*a->repository.item(touched), *b->repository.item(touched));
    EXPECT_EQ(a->repository.representations(touched), b->repository.representations(touched));
    EXPECT_EQ(a->repository.representations(touched).front().data, bytes);
    EXPECT_EQ(texts(a->repository.items(board.id())), QStringList{u"pin me"_qs});
    EXPECT_EQ(a->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
}

TEST_F(SyncExchangeTest, AClearElsewhereKeepsAnItemPinnedHereThatTheServerDoesNotKnowPinned)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\npinned offline", 22);
    const auto pinned = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
    const auto known = a->repository.upsertByHash(textContent(u"pinned and sent"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    const Pinboard sent = b->repository.createPinboard(u"Sent"_qs, u"#FF3B30"_qs);
    b->repository.addToPinboard(known, sent.id());
    b->sync();
    // B, offline, pins the other item on a new pinboard; A clears its history
    // (keeping its pinned items) before it has seen either entry.
    const Pinboard offline = b->repository.createPinboard(u"Offline"_qs, u"#34C759"_qs);
    b->repository.addToPinboard(pinned, offline.id());
    a->repository.clearHistory(true);
    a->sync();
    b->sync();              // the entry goes out, then the deletion comes in
    b->exchange->sendAll(); // what the fetch left to send
    a->sync();
    for (SyncReplica *replica : {a.get(), b.get()}) {
        SCOPED_TRACE(replica == a.get() ? "the computer that cleared" : "the computer that pinned");
        EXPECT_EQ(texts(replica->repository.items(offline.id())).size(), 1);
        ASSERT_EQ(replica->repository.representations(pinned).size(), 1);
        EXPECT_EQ(replica->repository.representations(pinned).front().data, bytes);
        // The clear did not know the pin the server knew either.
        EXPECT_EQ(texts(replica->repository.items(sent.id())), QStringList{u"pinned and sent"_qs});
        EXPECT_TRUE(replica->pending().isEmpty());
    }
    EXPECT_TRUE(serverRecord(itemName(pinned)).has_value());
}

TEST_F(SyncExchangeTest, AClearOnAComputerThatHasNotFetchedKeepsAnItemPinnedAndSyncedElsewhere)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\npinned and synced", 25);
    const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
    a->sync();
    b->sync();
    // B pins the item and syncs; A, which has not fetched since, clears its
    // history (keeping its pinned items) and syncs.
    const Pinboard board = b->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
    b->repository.addToPinboard(id, board.id());
    b->sync();
    a->repository.clearHistory(true);
    a->sync();
    b->sync();              // the deletion comes in
    b->exchange->sendAll(); // what the fetch left to send, as the engine does
    a->sync();
    for (SyncReplica *replica : {a.get(), b.get()}) {
        SCOPED_TRACE(replica == a.get() ? "the computer that cleared" : "the computer that pinned");
        ASSERT_EQ(replica->repository.items(board.id()).size(), 1);
        EXPECT_EQ(replica->repository.items(board.id()).front().id(), id);
        ASSERT_EQ(replica->repository.representations(id).size(), 1);
        EXPECT_EQ(replica->repository.representations(id).front().data, bytes);
        EXPECT_TRUE(replica->pending().isEmpty());
        EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }

    // A Delete of the pinned card, made knowing the pin, deletes its entry
    // with it and wins everywhere.
    a->repository.deleteItem(id);
    a->sync();
    b->sync();
    for (SyncReplica *replica : {a.get(), b.get()}) {
        EXPECT_FALSE(replica->repository.item(id).has_value());
        EXPECT_TRUE(replica->repository.items(board.id()).isEmpty());
    }
    EXPECT_FALSE(serverRecord(itemName(id)).has_value());
}

// An item's representations as types and bytes, in a stable order.
QList<std::pair<QString, QByteArray>> contentOf(SyncReplica &replica, const ID<ClipboardItem> &item)
{
    QList<std::pair<QString, QByteArray>> content;
    for (const ItemRepresentation &representation : replica.repository.representations(item))
        content.append({representation.uti, representation.data});
    std::sort(content.begin(), content.end());
    return content;
}

// Whether the card `id` on `replica` says what it holds: its byte size is the
// sum of its representations' bytes, and its content hash their hash (a
// thumbnail left out, as at capture). A card that is not there says nothing
// false.
bool cardSaysWhatItHolds(SyncReplica &replica, const ID<ClipboardItem> &id)
{
    const std::optional<ClipboardItem> item = replica.repository.item(id);
    if (!item)
        return true;
    qint64 bytes = 0;
    QList<RawRepresentation> hashed;
    for (const ItemRepresentation &representation : replica.repository.representations(id)) {
        bytes += representation.data.size();
        if (representation.uti != PasteboardTypeID::thumbnail)
            hashed.append({representation.uti, representation.data});
    }
    return item->byteSize == bytes && item->contentHash == contentHash(hashed);
}

// C pins a card and sends the pin, and never syncs again; B, not knowing
// the pin, deletes the card. A fetches the pin in the page that holds the
// card's own deletion, before it or after it in the server's order: the
// card stays pinned, goes again whole, and a computer joining later has it
// pinned too, as when the pin came in an earlier page.
TEST_F(SyncExchangeTest, APinFetchedInThePageOfItsCardsDeletionKeepsTheCard)
{
    // The files of the card (none: a text), whether the server holds the
    // pin before the deletion, and the records of A's pages.
    struct Case {
        int files;
        bool pinFirst;
        int page;
    };
    for (const Case c : {Case{0, true, SyncExchange::pageSize}, Case{0, false, SyncExchange::pageSize},
                         Case{450, true, 1000}, Case{450, false, 1000}, Case{450, true, SyncExchange::pageSize},
                         Case{450, false, SyncExchange::pageSize}}) {
        SCOPED_TRACE(::testing::Message() << c.files << " files, pin " << (c.pinFirst ? "before" : "after")
                                          << " the deletion, pages of " << c.page);
        startOver();
        const auto pinner = replica(3000ns);
        const ClassifiedContent content =
            c.files == 0 ? textContent(u"pinned elsewhere"_qs) : fileListContent(c.files);
        const auto id = a->repository.upsertByHash(content, std::nullopt, a->now());
        const auto held = contentOf(*a, id);
        a->sync();
        b->sync();
        pinner->sync();

        const auto pin = [&] {
            const Pinboard board = pinner->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
            pinner->repository.addToPinboard(id, board.id());
            pinner->exchange->sendAll();
            return board;
        };
        const auto remove = [&] {
            b->repository.deleteItem(id);
            b->exchange->sendAll();
        };
        std::optional<Pinboard> board;
        if (c.pinFirst) {
            board = pin();
            remove();
        } else {
            remove();
            board = pin();
        }
        for (bool more = true; more;)
            more = a->exchange->fetchPage(c.page);
        for (int round = 0; round < 3; ++round) {
            a->sync();
            b->sync();
        }
        const auto joined = replica(4000ns);
        joined->sync();
        for (SyncReplica *replica : {a.get(), b.get(), joined.get()}) {
            SCOPED_TRACE(replica == a.get() ? "A" : replica == b.get() ? "B" : "a computer joining later");
            EXPECT_TRUE(replica->repository.item(id).has_value());
            EXPECT_EQ(replica->repository.items(board->id()).size(), 1);
            EXPECT_TRUE(contentOf(*replica, id) == held)
                << "holds " << replica->repository.representations(id).size() << " representations of "
                << held.size();
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
        EXPECT_TRUE(serverRecord(itemName(id)).has_value());
    }
}

// C pins a card into a pinboard and sends the pin; D, not knowing the pin,
// deletes the pinboard, and B, not knowing it either, deletes the card. A
// fetches the pin with both deletions, in one page or in pages of any size:
// the pin's pinboard is gone, so the pin keeps nothing, and the card stays
// deleted on every computer.
TEST_F(SyncExchangeTest, APinInAPinboardDeletedElsewhereKeepsNoDeletedCard)
{
    for (const int page : {SyncExchange::pageSize, 1, 2}) {
        for (const bool boardFirst : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "pages of " << page << ", the pinboard deleted "
                                              << (boardFirst ? "before" : "after") << " the card");
            startOver();
            const auto c = replica(3000ns);
            const auto d = replica(4000ns);
            const auto id = a->repository.upsertByHash(textContent(u"a password"_qs), std::nullopt, a->now());
            const Pinboard board = a->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
            for (SyncReplica *replica : {a.get(), b.get(), c.get(), d.get()})
                replica->sync();
            c->repository.addToPinboard(id, board.id());
            c->exchange->sendAll();
            const auto removeBoard = [&] {
                d->repository.deletePinboard(board.id());
                d->exchange->sendAll();
            };
            const auto removeCard = [&] {
                b->repository.deleteItem(id);
                b->exchange->sendAll();
            };
            if (boardFirst) {
                removeBoard();
                removeCard();
            } else {
                removeCard();
                removeBoard();
            }
            for (bool more = true; more;)
                more = a->exchange->fetchPage(page);
            for (int round = 0; round < 3; ++round) {
                for (SyncReplica *replica : {a.get(), b.get(), c.get(), d.get()})
                    replica->sync();
            }
            EXPECT_FALSE(serverRecord(itemName(id)).has_value());
            for (SyncReplica *replica : {a.get(), b.get(), c.get(), d.get()}) {
                EXPECT_FALSE(replica->repository.item(id).has_value());
                EXPECT_TRUE(replica->pending().isEmpty());
                EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
            }
        }
    }
}

// A deletes a card; B, not knowing it, pins the card, so B keeps it and
// sends it again whole, but the reply to that send is lost. C fetches the
// card and the pin, then clears its history without keeping pinned cards:
// the card, removed by someone who knew it and its pin, stays deleted on
// every computer, whether B next sends first (as the engine does) or
// fetches first.
TEST_F(SyncExchangeTest, ACardKeptByAPinAndRemovedKnowingItStaysDeletedAfterALostReply)
{
    for (const bool fetchFirst : {false, true}) {
        SCOPED_TRACE(fetchFirst ? "B fetches first" : "B sends first");
        startOver();
        const auto c = replica(3000ns);
        const auto id = a->repository.upsertByHash(textContent(u"removed twice"_qs), std::nullopt, a->now());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
        a->repository.deleteItem(id);
        a->sync();
        const Pinboard board = b->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        b->repository.addToPinboard(id, board.id());
        b->sync(); // the pin goes, then the deletion comes: B keeps the card
        ASSERT_TRUE(b->repository.item(id).has_value());
        server->failNextCall(RecordStore::Operation::modify,
                             RecordStoreError(RecordStoreError::Kind::unreachable, u"unreachable"_qs), 0, true);
        EXPECT_THROW(b->exchange->sendAll(), RecordStoreError); // stored, its reply lost
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        c->sync();
        ASSERT_TRUE(c->repository.item(id).has_value());
        c->repository.clearHistory(false);
        c->sync();
        if (fetchFirst)
            b->exchange->fetchAll();
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {a.get(), b.get(), c.get()})
                replica->sync();
        }
        EXPECT_FALSE(serverRecord(itemName(id)).has_value());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
            EXPECT_FALSE(replica->repository.item(id).has_value());
            EXPECT_TRUE(replica->pending().isEmpty());
        }
    }
}

// B copies a card; its first send is stored but the reply lost. C fetches
// the card and deletes it before B sends again: the card stays deleted on
// both computers and on the server, whether B next sends all it has (as the
// engine does) or a call's worth, stopping before the rest.
TEST_F(SyncExchangeTest, ANewCardDeletedElsewhereAfterALostReplyStaysDeleted)
{
    for (const bool oneCall : {false, true}) {
        SCOPED_TRACE(oneCall ? "B sends one call" : "B sends all");
        startOver();
        const auto c = replica(3000ns);
        const auto id = b->repository.upsertByHash(textContent(u"new, its reply lost"_qs), std::nullopt, b->now());
        server->failNextCall(RecordStore::Operation::modify,
                             RecordStoreError(RecordStoreError::Kind::unreachable, u"unreachable"_qs), 0, true);
        EXPECT_THROW(b->exchange->sendAll(), RecordStoreError);
        c->sync();
        ASSERT_TRUE(c->repository.item(id).has_value());
        c->repository.deleteItem(id);
        c->sync();
        if (oneCall)
            b->exchange->sendBatch();
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {b.get(), c.get()})
                replica->sync();
        }
        EXPECT_FALSE(serverRecord(itemName(id)).has_value());
        for (SyncReplica *replica : {b.get(), c.get()}) {
            EXPECT_FALSE(replica->repository.item(id).has_value());
            EXPECT_TRUE(replica->pending().isEmpty());
        }
    }
}

// Every card on `replica` holds its content: every representation `sender`
// has of it, with its bytes (without a sender, at least one).
void expectCardsWhole(SyncReplica &replica, SyncReplica *sender = nullptr)
{
    for (const ClipboardItem &item : replica.repository.recentItems(-1)) {
        const auto content = contentOf(replica, item.id());
        EXPECT_FALSE(content.isEmpty()) << itemName(item.id()).toStdString();
        if (sender && sender->repository.item(item.id())) {
            const auto sent = contentOf(*sender, item.id());
            EXPECT_TRUE(content == sent) << itemName(item.id()).toStdString() << " holds " << content.size()
                                         << " of the " << sent.size() << " representations its sender has";
        }
    }
}

// The bytes of `replica`'s representations, by the digest of their asset.
QMap<QByteArray, QByteArray> bytesByDigest(SyncReplica &replica)
{
    QMap<QByteArray, QByteArray> bytes;
    for (const ClipboardItem &item : replica.repository.recentItems(-1)) {
        for (const ItemRepresentation &representation : replica.repository.representations(item.id()))
            bytes.insert(SyncRows::digest(representation.data), representation.data);
    }
    return bytes;
}

// Puts `records` on the store as a computer that made them would, their
// assets first, in one call.
void saveAsAnotherComputer(RecordStore &store, QList<SyncRecord> records, const QMap<QByteArray, QByteArray> &bytes)
{
    for (SyncRecord &record : records) {
        for (const AssetReference &asset : std::as_const(record.assets))
            store.putAsset(asset.digest, bytes.value(asset.digest));
        record.changeTag.reset();
    }
    for (const ModifyResult &result : store.modify(records, {}))
        ASSERT_EQ(result.status, ModifyResult::Status::saved) << result.name.toStdString();
}

QList<RawRepresentation> fileList(int files)
{
    QList<RawRepresentation> list;
    for (int i = 0; i < files; ++i)
        list.append({QString(PasteboardTypeID::fileURL), "file:///tmp/list/" + QByteArray::number(i)});
    return list;
}

// The same clear, sent in calls cut anywhere, with the computer that pins
// the image fetching between every two calls (in pages of any size), and
// pinning it before the clear or between two of its pages: a card it pinned
// keeps its content on both computers, and no card on either is left empty.
TEST_F(SyncExchangeTest, AClearSentInSeveralCallsKeepsThePinnedCardWhole)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\npinned among others", 27);
    // A text, a rich text (two representations) and the image: seven
    // deletions in the clear's queue.
    const int queued = 7;
    for (int pinAfter = -1; pinAfter <= queued; ++pinAfter) {
        for (int limit = 1; limit < queued; ++limit) {
            for (const int page : {1, SyncExchange::pageSize}) {
                if (pinAfter == 0 || (pinAfter > 0 && page > 1))
                    continue;
                SCOPED_TRACE(::testing::Message() << "calls of " << limit << ", pages of " << page << ", pinned "
                                                  << (pinAfter < 0 ? "before the clear" : "after page ") << pinAfter);
                startOver();
                a->repository.upsertByHash(textContent(u"plain"_qs), std::nullopt, a->now());
                a->repository.upsertByHash(*classify({{QString(PasteboardTypeID::html), "<b>rich</b>"},
                                                      {QString(PasteboardTypeID::plainText), "rich"}}),
                                           std::nullopt, a->now());
                const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
                a->sync();
                b->sync();
                const Pinboard board = b->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
                const auto pin = [&] {
                    if (b->repository.item(id))
                        b->repository.addToPinboard(id, board.id());
                };
                if (pinAfter < 0) {
                    pin();
                    b->sync();
                }

                a->repository.clearHistory(true);
                ASSERT_EQ(a->pending().size(), queued);
                int pages = 0;
                while (a->exchange->sendBatch(limit) > 0) {
                    for (bool more = true; more;) {
                        more = b->exchange->fetchPage(page);
                        if (++pages == pinAfter)
                            pin();
                    }
                    b->exchange->sendAll();
                }
                b->sync();
                a->sync();
                const bool pinned = !b->repository.items(board.id()).isEmpty();
                EXPECT_TRUE(pinned || pinAfter > 0) << "pinned before the clear";
                for (SyncReplica *replica : {a.get(), b.get()}) {
                    SCOPED_TRACE(replica == a.get() ? "the computer that cleared" : "the computer that pinned");
                    expectCardsWhole(*replica);
                    EXPECT_EQ(replica->repository.recentItems(-1).size(), pinned ? 1 : 0);
                    if (pinned) {
                        ASSERT_EQ(replica->repository.representations(id).size(), 1);
                        EXPECT_EQ(replica->repository.representations(id).front().data, bytes);
                    }
                    EXPECT_TRUE(replica->pending().isEmpty());
                }
            }
        }
    }
}

// Keeps each modify call's saves and deletions.
class RecordingStore : public MemoryRecordStore {
public:
    using MemoryRecordStore::MemoryRecordStore;
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override
    {
        calls.append({saves, deletions});
        return MemoryRecordStore::modify(saves, deletions);
    }
    struct Call {
        QList<SyncRecord> saves;
        QList<RecordID> deletions;
    };
    QList<Call> calls;
};

// The orderings the rules rely on (see SyncMetadata.h), as a clear of
// pinned and unpinned items goes out in calls cut anywhere: each item's
// deletion goes in one call with those of its representations, a list of
// more files than a call holds across calls, its representations' first
// and its own with the last of them; no call holds more than its bound, no
// entry's deletion goes after its item's, and a call's deletions go
// children first. A computer that fetches between every two calls keeps
// nothing of it.
TEST_F(SyncExchangeTest, AClearGoesOutInTheOrdersTheRulesRelyOn)
{
    for (int limit = 1; limit <= 12; ++limit) {
        SCOPED_TRACE(::testing::Message() << "calls of " << limit);
        server = std::make_shared<MemoryRecordServer>();
        auto recording = std::make_shared<RecordingStore>(server);
        SyncReplica clearing(recording, 1000ns);
        clearing.connect();
        const ClipboardRepository &repository = clearing.repository;
        const auto image =
            repository.upsertByHash(imageContent("\x89PNG\r\n\x1a\nimage"), std::nullopt, clearing.now());
        const auto rich = repository.upsertByHash(*classify({{QString(PasteboardTypeID::html), "<b>rich</b>"},
                                                             {QString(PasteboardTypeID::plainText), "rich"}}),
                                                  std::nullopt, clearing.now());
        repository.upsertByHash(textContent(u"plain"_qs), std::nullopt, clearing.now());
        for (const QString &name : {u"One"_qs, u"Two"_qs}) {
            const Pinboard board = repository.createPinboard(name, u"#34C759"_qs);
            repository.addToPinboard(image, board.id());
            repository.addToPinboard(rich, board.id());
        }
        // As many records as a call holds (whole, or across two calls when
        // the call took something else first), or many more.
        const bool withLongList = limit == 1 || limit == 12;
        const int files = RecordSender::maximumCallRecords + (limit == 1 ? -1 : 700);
        QString longList;
        if (withLongList)
            longList = itemName(repository.upsertByHash(fileListContent(files), std::nullopt, clearing.now()));
        clearing.sync();
        SyncReplica watching(std::make_shared<MemoryRecordStore>(server), 3000ns);
        watching.connect();
        watching.sync();
        // Each representation's and entry's item.
        const QMap<QString, QString> itemOf = clearing.inspect([](Connection &c) {
            QMap<QString, QString> items;
            for (const char *table : {"itemRepresentations", "pinboardEntries"}) {
                for (const Row &row : c.query(
                         std::string_view(std::string(R"(SELECT lower("id"), lower("itemID") FROM ")") + table + '"')))
                    items.insert(row.text(0) + u':' + QLatin1StringView(table), row.text(1) + u":clipboardItems"_qs);
            }
            return items;
        });

        recording->calls.clear();
        repository.clearHistory(false);
        while (clearing.exchange->sendBatch(limit) > 0) {
            watching.exchange->fetchAll();
            const QList<PendingChange> queued = watching.pending();
            EXPECT_EQ(std::count_if(queued.cbegin(), queued.cend(),
                                    [](const PendingChange &change) { return change.kind == PendingChange::Kind::save; }),
                      0)
                << "kept to go again";
        }
        QMap<QString, qsizetype> callOf;
        for (qsizetype call = 0; call < recording->calls.size(); ++call) {
            const QList<RecordID> &deletions = recording->calls[call].deletions;
            EXPECT_LE(deletions.size(), RecordSender::maximumCallRecords);
            EXPECT_TRUE(std::is_sorted(deletions.cbegin(), deletions.cend(), [](const RecordID &x, const RecordID &y) {
                return ExchangeRows::deletionRank(x.type) < ExchangeRows::deletionRank(y.type);
            }));
            for (const RecordID &deletion : deletions)
                callOf.insert(deletion.name, call);
        }
        ASSERT_EQ(callOf.size(), itemOf.size() + (withLongList ? 4 : 3));
        QSet<QString> itemsWithALastRepresentation;
        qsizetype firstCallOfTheList = recording->calls.size();
        for (auto child = itemOf.cbegin(); child != itemOf.cend(); ++child) {
            if (child.value() == longList)
                firstCallOfTheList = std::min(firstCallOfTheList, callOf.value(child.key()));
            SCOPED_TRACE(child.key().toStdString());
            if (child.key().endsWith(u":itemRepresentations"_qs) && child.value() != longList)
                EXPECT_EQ(callOf.value(child.key()), callOf.value(child.value()));
            else
                EXPECT_LE(callOf.value(child.key()), callOf.value(child.value()));
            if (child.key().endsWith(u":itemRepresentations"_qs)
                && callOf.value(child.key()) == callOf.value(child.value()))
                itemsWithALastRepresentation.insert(child.value());
        }
        if (withLongList) {
            if (files > RecordSender::maximumCallRecords) {
                EXPECT_LT(firstCallOfTheList, callOf.value(longList)) << "across calls";
            }
            EXPECT_TRUE(itemsWithALastRepresentation.contains(longList));
        }
        watching.sync();
        EXPECT_TRUE(watching.repository.recentItems(-1).isEmpty());
        EXPECT_TRUE(watching.pending().isEmpty());
        EXPECT_EQ(server->liveRecords().size(), 2) << "the two pinboards";
    }
}

// A call holds at most 1,000 records and 16 MiB of bodies. A list of more
// files goes across calls, its item's save first, and reaches the other
// computer whole; each copy around it goes whole in one call, and so do
// items whose bodies together pass the bytes a call holds.
TEST_F(SyncExchangeTest, ACallStaysWithinItsBoundsAndALargerItemGoesItsSaveFirst)
{
    auto recording = std::make_shared<RecordingStore>(server);
    SyncReplica sending(recording, 1000ns);
    sending.connect();
    const ClipboardRepository &repository = sending.repository;
    repository.upsertByHash(textContent(u"before the list"_qs), std::nullopt, sending.now());
    const int files = RecordSender::maximumCallRecords * 2 + 10;
    const auto list = repository.upsertByHash(fileListContent(files), std::nullopt, sending.now());
    // Named at length: more bytes together than one call holds.
    for (int i = 0; i < 5; ++i) {
        const auto id =
            repository.upsertByHash(textContent(QStringLiteral("named %1").arg(i)), std::nullopt, sending.now());
        repository.renameItem(id, QString(3'500'000, QChar(u'a' + i)));
    }
    repository.upsertByHash(textContent(u"after the list"_qs), std::nullopt, sending.now());
    sending.sync();

    QMap<QString, qsizetype> callOf;
    for (qsizetype call = 0; call < recording->calls.size(); ++call) {
        qsizetype bytes = 0;
        for (const SyncRecord &save : recording->calls[call].saves) {
            callOf.insert(save.name, call);
            bytes += RecordCodec::encodeBody(save).size();
        }
        EXPECT_LE(recording->calls[call].saves.size(), RecordSender::maximumCallRecords);
        EXPECT_LE(bytes, RecordSender::maximumCallBytes);
    }
    EXPECT_GE(recording->calls.size(), 4);
    for (const ClipboardItem &item : repository.recentItems(-1)) {
        SCOPED_TRACE(itemName(item.id()).toStdString());
        for (const ItemRepresentation &representation : repository.representations(item.id())) {
            if (item.id() == list)
                EXPECT_LE(callOf.value(itemName(item.id())), callOf.value(representationName(representation)));
            else
                EXPECT_EQ(callOf.value(itemName(item.id())), callOf.value(representationName(representation)));
        }
    }

    b->sync();
    expectCardsWhole(*b);
    EXPECT_EQ(b->repository.recentItems(-1).size(), 8);
    EXPECT_EQ(b->repository.representations(list), repository.representations(list));
    EXPECT_TRUE(sending.pending().isEmpty());
}

// A computer fetches its own long list back page by page, each page reaching
// the item: it reads a row per record of the page, not the item's every
// representation again at each page.
TEST_F(SyncExchangeTest, APageOfALongListReadsNotTheWholeListAgain)
{
    constexpr int files = 2000;
    a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
    a->exchange->sendAll();
    const qsizetype rows =
        rowsReadOf(*a->database, u"itemRepresentations"_qs, [&] { a->exchange->fetchAll(); });
    EXPECT_LT(rows, 2 * files);
    EXPECT_TRUE(a->pending().isEmpty());
    b->sync();
    expectCardsWhole(*b);
}

// A long list sent and fetched between histories on files, as the program
// keeps them, then deleted: once each exchange ends, neither computer's
// metadata file keeps the pages its queue, parked records, staged bytes and
// records left free (past the few a file keeps, as the history's), nor a
// log past the history's bound.
TEST_F(SyncExchangeTest, ALongListsMetadataGivesBackItsFreePagesAndLog)
{
    QTemporaryDir folder;
    SyncReplica sending(std::make_shared<MemoryRecordStore>(server), replicaClock(1000ns),
                        fileHistory(folder.filePath(u"sending.sqlite"_qs)));
    SyncReplica receiving(std::make_shared<MemoryRecordStore>(server), replicaClock(2000ns),
                          fileHistory(folder.filePath(u"receiving.sqlite"_qs)));
    sending.connect();
    receiving.connect();
    const auto id = sending.repository.upsertByHash(fileListContent(6000), std::nullopt, sending.now());
    const auto expectSpaceGivenBack = [&] {
        const DatabaseConfiguration history;
        for (SyncReplica *computer : {&sending, &receiving}) {
            SCOPED_TRACE(computer == &sending ? "the sender" : "the receiver");
            const QString metadata = SyncMetadata::pathFor(computer->database->path());
            EXPECT_LE(computer->count("PRAGMA \"quorin_sync\".freelist_count"), history.freePagesKept);
            EXPECT_LE(QFileInfo(metadata).size(), computer->count("PRAGMA \"quorin_sync\".page_count")
                                                      * computer->count("PRAGMA \"quorin_sync\".page_size"));
            EXPECT_LE(QFileInfo(metadata + u"-wal"_qs).size(), history.writeAheadLogSizeLimit);
        }
    };
    sending.sync();
    receiving.sync();
    ASSERT_EQ(receiving.repository.representations(id).size(), 6000);
    expectSpaceGivenBack();

    sending.repository.deleteItem(id);
    sending.sync();
    receiving.sync();
    ASSERT_FALSE(receiving.repository.item(id));
    expectSpaceGivenBack();
}

// A long list sent from a history on a file, as the program keeps it, leaves
// none of the files' pages that the send read resident in memory: neither
// the sync metadata's (read past any map) nor the history's rows.
TEST_F(SyncExchangeTest, SendingALongListLeavesNoFilePagesItReadResident)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"history.sqlite"_qs);
    SyncReplica sending(std::make_shared<MemoryRecordStore>(server), replicaClock(1000ns), fileHistory(path));
    sending.connect();
    sending.repository.upsertByHash(fileListContent(4000), std::nullopt, sending.now());
    sending.database->write([](Connection &connection) { connection.dropMappedPages(); });
    sending.exchange->sendAll();
    ASSERT_TRUE(sending.pending().isEmpty());
    const QStringList metadata = QDir(folder.path()).entryList({u"*.metadata-*"_qs}, QDir::Files | QDir::Hidden);
    ASSERT_FALSE(metadata.isEmpty());
    for (const QString &file : metadata)
        EXPECT_LT(residentMappedBytes(folder.filePath(file)), 64 << 10) << file.toStdString();
    EXPECT_LT(residentMappedBytes(path), 256 << 10);
}

// A store that counts the calls asking about or putting assets, and fails
// the put call numbered `failingPut` (from 1; 0: none) as unreachable.
class AssetCallStore : public MemoryRecordStore {
public:
    using MemoryRecordStore::MemoryRecordStore;
    bool hasAsset(const QByteArray &digest) override
    {
        calls += m_inCall ? 0 : 1;
        return MemoryRecordStore::hasAsset(digest);
    }
    QList<bool> hasAssets(const QList<QByteArray> &digests) override
    {
        ++calls;
        m_inCall = true;
        const QList<bool> held = MemoryRecordStore::hasAssets(digests);
        m_inCall = false;
        return held;
    }
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override
    {
        calls += m_inCall ? 0 : 1;
        MemoryRecordStore::putAsset(digest, bytes);
    }
    void putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets) override
    {
        ++calls;
        if (++puts == failingPut)
            throw RecordStoreError(RecordStoreError::Kind::unreachable, u"the line dropped"_qs);
        m_inCall = true;
        MemoryRecordStore::putAssets(assets);
        m_inCall = false;
    }
    int calls = 0;
    int puts = 0;
    int failingPut = 0;

private:
    bool m_inCall = false;
};

// A long list's files are asked about and put many in a call, not one call
// each; a put that fails half-way confirms nothing it did not send, and the
// next send takes the rest: the other computer gets the card whole.
TEST_F(SyncExchangeTest, ALongListsAssetsGoManyInACallAndAFailedPutConfirmsNothing)
{
    constexpr int files = RecordSender::maximumPutAssets * 2 + 500;
    auto counting = std::make_shared<AssetCallStore>(server);
    SyncReplica sending(counting, 1000ns);
    sending.connect();
    const auto list = sending.repository.upsertByHash(fileListContent(files), std::nullopt, sending.now());
    counting->failingPut = 2;
    EXPECT_THROW(sending.exchange->sendAll(), RecordStoreError);
    EXPECT_GE(sending.pending().size(), files - RecordSender::maximumPutAssets);
    b->sync();
    expectCardsWhole(*b);

    sending.exchange->sendAll();
    EXPECT_TRUE(sending.pending().isEmpty());
    EXPECT_LE(counting->calls, 12);
    b->sync();
    expectCardsWhole(*b);
    EXPECT_EQ(b->repository.representations(list), sending.repository.representations(list));
}

// An item brought back whole whose representation has the bytes of another
// in the same page, one whose own row here holds them, gets them too.
TEST_F(SyncExchangeTest, AnItemBroughtBackGetsBytesItSharesWithAnotherRowInThePage)
{
    const auto kept = a->repository.upsertByHash(imageContent("\x89PNG\r\n\x1a\nkept"), std::nullopt, a->now());
    const auto pruned = a->repository.upsertByHash(imageContent("\x89PNG\r\n\x1a\npruned"), std::nullopt, a->now());
    for (const auto &item : {kept, pruned})
        a->repository.storeImageThumbnail(item, "the same thumbnail");
    a->sync();
    b->sync();
    b->clock->advance(48h);
    b->repository.touch(kept, b->now());
    ASSERT_EQ(b->repository.prune(HistoryCapacity::day, b->now()), 1);

    // The kept item's thumbnail sent again as it is, and a change of the
    // pruned item, which brings it back whole.
    for (const ItemRepresentation &representation : a->repository.representations(kept)) {
        if (representation.uti == QString(PasteboardTypeID::thumbnail))
            server->changeAsAnotherDevice(*serverRecord(representationName(representation)));
    }
    a->repository.renameItem(pruned, u"changed"_qs);
    a->sync();
    b->sync();
    for (const auto &item : {kept, pruned})
        EXPECT_EQ(contentOf(*b, item), contentOf(*a, item));
    EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
}

// A card shows on another computer only with all its content: an item
// whose representations go on past the end of a page waits for the pages
// that bring them, whatever their size.
TEST_F(SyncExchangeTest, ACardShowsElsewhereOnlyWithItsContent)
{
    const struct {
        const char *name;
        QList<RawRepresentation> content;
        int page;
    } cases[] = {
        {"an image, a record a page", {{QString(PasteboardTypeID::png), "\x89PNG\r\n\x1a\ncontent first"}}, 1},
        {"a rich text cut between its formats",
         {{QString(PasteboardTypeID::html), "<b>rich</b>"}, {QString(PasteboardTypeID::plainText), "rich"}},
         2},
        {"a list of 450 files, in pages of 200", fileList(450), 200},
        {"a list of 450 files, in pages of 7", fileList(450), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto id = a->repository.upsertByHash(*classify(c.content), std::nullopt, a->now());
        a->sync();
        for (bool more = true; more;) {
            more = b->exchange->fetchPage(c.page);
            expectCardsWhole(*b, a.get());
            if (HasFailure())
                break;
        }
        ASSERT_TRUE(b->repository.item(id).has_value());
        EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }
}

// A large item may go across several calls, the item first: a computer
// that fetches between them, to the end of what the server holds, shows
// the card only once the last call has come.
TEST_F(SyncExchangeTest, AnItemWhoseContentComesInLaterCallsWaitsForIt)
{
    const auto [id, item, representations] = sendListThenEmptyTheServer(30);
    ASSERT_EQ(representations.size(), 30);
    const QList<QList<SyncRecord>> calls{QList<SyncRecord>{item} + representations.mid(0, 10),
                                         representations.mid(10, 10), representations.mid(20)};
    for (qsizetype call = 0; call < calls.size(); ++call) {
        SCOPED_TRACE(call);
        saveAsAnotherComputer(*sender, calls[call], bytesByDigest(*a));
        b->sync();
        EXPECT_EQ(b->repository.item(id).has_value(), call == calls.size() - 1);
        expectCardsWhole(*b, a.get());
    }
    EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
}

// A sends a list of more files than a call holds and stops after its first
// call (a lid closed, the program quit), and comes back long after: B never
// shows the card with part of its files, however long it waits, and shows
// it whole once A has sent the rest.
TEST_F(SyncExchangeTest, AListWhoseSenderStopsMidItemNeverShowsInPart)
{
    const int files = RecordSender::maximumCallRecords + 500;
    const auto id = a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
    ASSERT_GT(a->exchange->sendBatch(1), 0); // the item and the first files: then A stops
    ASSERT_LT(server->liveRecords().size(), files + 1);
    b->sync();
    EXPECT_FALSE(b->repository.item(id).has_value());
    for (const std::chrono::minutes away : {11min, 60min, 24 * 60min}) {
        b->clock->advance(away);
        b->sync();
        EXPECT_FALSE(b->repository.item(id).has_value())
            << "shown with " << b->repository.representations(id).size() << " of " << files << " files";
    }
    a->sync();
    b->sync();
    ASSERT_TRUE(b->repository.item(id).has_value());
    EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
    EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
}

// A deletes a list of more files than a call holds and stops between the
// calls of its deletion, its files' deletions first; B fetches meanwhile,
// more than once. B never shows the card with part of its files: it shows
// it whole or not at all, and a pin B made that A did not know keeps it
// whole, on both computers, once A is back.
TEST_F(SyncExchangeTest, AListWhoseDeletionStopsBetweenItsCallsStaysWholeElsewhere)
{
    const int files = RecordSender::maximumCallRecords + 308;
    enum class OnB { nothing, pinned, pinnedAndRenamed };
    for (const OnB onB : {OnB::nothing, OnB::pinned, OnB::pinnedAndRenamed}) {
        const bool pinned = onB != OnB::nothing;
        // Renamed too, B fetches without sending: its rename has not gone
        // when the first files' deletions come.
        const bool renamed = onB == OnB::pinnedAndRenamed;
        SCOPED_TRACE(renamed ? "pinned and renamed on B" : pinned ? "pinned on B" : "not pinned");
        startOver();
        const auto id = a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
        a->sync();
        b->sync();
        const auto whole = contentOf(*b, id);
        ASSERT_EQ(whole.size(), files);
        std::optional<Pinboard> board;
        if (pinned) {
            board = b->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
            b->repository.addToPinboard(id, board->id());
        }
        a->repository.deleteItem(id);
        ASSERT_GT(a->exchange->sendBatch(1), 0); // the first files' deletions: then A stops
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        const auto expectWholeOrGone = [&](SyncReplica &replica) {
            if (replica.repository.item(id)) {
                EXPECT_TRUE(contentOf(replica, id) == whole)
                    << "shown with " << contentOf(replica, id).size() << " of " << files << " files";
            }
        };
        if (renamed)
            b->repository.renameItem(id, u"renamed on B"_qs);
        for (int fetch = 0; fetch < 2; ++fetch) {
            if (renamed)
                b->exchange->fetchAll();
            else
                b->sync();
            expectWholeOrGone(*b);
        }
        for (int round = 0; round < 3; ++round) {
            a->sync();
            b->sync();
            expectWholeOrGone(*a);
            expectWholeOrGone(*b);
        }
        for (SyncReplica *replica : {a.get(), b.get()}) {
            SCOPED_TRACE(replica == a.get() ? "the computer that deleted" : "the other");
            EXPECT_EQ(replica->repository.item(id).has_value(), pinned);
            if (pinned) {
                EXPECT_EQ(replica->repository.items(board->id()).size(), 1);
            }
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

namespace {

// A card copied on `copier`, then fetched by each of `replicas` in turn.
ID<ClipboardItem> cardOnEach(SyncReplica &copier, std::initializer_list<SyncReplica *> replicas)
{
    const auto id = copier.repository.upsertByHash(textContent(u"the card"_qs), std::nullopt, copier.now());
    for (SyncReplica *replica : replicas)
        replica->sync();
    return id;
}

// That each of `replicas` (A, B, C) shows the card `id` with `content`,
// saying what it holds, and has nothing parked; `more` checks the rest.
void expectKeptEverywhere(std::initializer_list<SyncReplica *> replicas, const ID<ClipboardItem> &id,
                          const QList<std::pair<QString, QByteArray>> &content,
                          const std::function<void(SyncReplica &)> &more)
{
    char name = 'A';
    for (SyncReplica *replica : replicas) {
        SCOPED_TRACE(std::string(1, name++));
        ASSERT_TRUE(replica->repository.item(id).has_value());
        EXPECT_EQ(contentOf(*replica, id), content);
        EXPECT_TRUE(cardSaysWhatItHolds(*replica, id));
        EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        more(*replica);
    }
}

} // namespace

// B deletes a card that C pinned without sending the pin yet. A edits the
// card before it has seen the deletion: the server refuses A's save of the
// item but keeps the new text saved beside it, without its item, until A
// hears of the refusal (A stops after that call). C, whose pin keeps the
// card and sends it again, fetches that text meanwhile: the card keeps the
// version C held, rather than taking A's text beside it and sending both as
// one (A and B then never showed it: it said more than the server held).
TEST_F(SyncExchangeTest, ATextLeftWithoutItsItemIsNoPartOfACardAPinKeeps)
{
    const auto c = replica(3000ns);
    const auto id = cardOnEach(*a, {a.get(), b.get(), c.get()});
    const auto kept = contentOf(*c, id);
    const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
    c->repository.addToPinboard(id, board.id());
    b->repository.deleteItem(id);
    b->sync();
    a->clock->advance(1min);
    a->repository.updateText(id, u"the card, edited on A"_qs);
    ASSERT_GT(a->exchange->sendBatch(), 0); // the item refused, its text kept: then A stops
    c->sync();
    for (int round = 0; round < 3; ++round) {
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
    }
    expectKeptEverywhere({a.get(), b.get(), c.get()}, id, kept, [&](SyncReplica &replica) {
        EXPECT_EQ(replica.repository.items(board.id()).size(), 1);
    });
}

// C, which missed B's edit of a card (to a text as long), pins it; A
// deletes it; C's pin keeps the card and sends it again as C holds it, with
// the times of C's version. B, which holds the edit and has not seen the
// deletion, renames the card: its save meets C's copy. The card takes C's
// content and says so, rather than keeping the content hash of B's newer
// edit over C's representations (which no computer that gets it new would
// ever show: A never did).
TEST_F(SyncExchangeTest, ACardAPinSendsAgainSaysTheContentItHolds)
{
    const auto c = replica(3000ns);
    const auto id = cardOnEach(*a, {a.get(), b.get(), c.get()});
    const auto kept = contentOf(*c, id);
    b->clock->advance(1min);
    b->repository.updateText(id, u"the cart"_qs); // as long: only the content hash tells them apart
    b->sync();
    a->sync();
    const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
    c->repository.addToPinboard(id, board.id());
    a->repository.deleteItem(id);
    a->sync();
    c->sync(); // the pin keeps the card,
    c->sync(); // which goes again as C holds it
    b->clock->advance(1min);
    b->repository.renameItem(id, u"renamed on B"_qs);
    b->sync();
    for (int round = 0; round < 3; ++round) {
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
    }
    expectKeptEverywhere({a.get(), b.get(), c.get()}, id, kept, [&](SyncReplica &replica) {
        EXPECT_EQ(replica.repository.item(id)->name, u"renamed on B"_qs);
    });
}

// A edits a list of more files than a call holds into a text and stops
// between the calls of the edit (the item first, then the text, then the
// files' deletions). B keeps the list whole meanwhile, rather than showing
// and sending what is left of it, and takes the text once the edit has all
// come. B's history is on a file, and B may end uncleanly meanwhile (a
// crash, the power gone): the files whose deletions it holds back are no
// unsent change of its own. Sent again at its start, they would bring part
// of the list back into the text on the server, for every computer.
TEST_F(SyncExchangeTest, AListEditedInCallsStaysWholeElsewhereUntilTheEditHasAllCome)
{
    const int files = RecordSender::maximumCallRecords + 308;
    for (const bool crash : {false, true}) {
        for (const int calls : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("A stops after %1 calls%2")
                             .arg(calls)
                             .arg(crash ? QStringLiteral(", B crashes") : QString())
                             .toStdString());
            startOver();
            QTemporaryDir folder;
            const auto clock = replicaClock(2000ns);
            const auto openB = [&] {
                b = std::make_unique<SyncReplica>(std::make_shared<MemoryRecordStore>(server), clock,
                                                  fileHistory(folder.filePath(u"history.sqlite"_qs)));
                b->connect();
            };
            openB();
            const auto id = a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
            a->sync();
            b->sync();
            const auto list = contentOf(*b, id);
            ASSERT_EQ(list.size(), files);
            a->repository.updateText(id, u"the list, replaced"_qs);
            const auto text = contentOf(*a, id);
            for (int call = 0; call < calls; ++call)
                ASSERT_GT(a->exchange->sendBatch(1), 0);
            const auto listOrText = [&](SyncReplica &replica) {
                const auto held = contentOf(replica, id);
                EXPECT_TRUE(std::includes(held.cbegin(), held.cend(), list.cbegin(), list.cend()) || held == text)
                    << "holds " << held.size() << " representations, neither the list nor the text";
            };
            for (int fetch = 0; fetch < 2; ++fetch) {
                b->sync();
                listOrText(*b);
            }
            if (crash) {
                b.reset(); // no clean end
                openB();
                EXPECT_EQ(b->pending().size(), 0);
            }
            for (int round = 0; round < 3; ++round) {
                a->sync();
                b->sync();
                listOrText(*b);
            }
            qsizetype onServer = 0;
            for (const SyncRecord &record : server->liveRecords())
                onServer += record.type == u"itemRepresentations"_qs ? 1 : 0;
            EXPECT_EQ(onServer, text.size());
            for (SyncReplica *replica : {a.get(), b.get()}) {
                EXPECT_TRUE(contentOf(*replica, id) == text) << contentOf(*replica, id).size() << " representations";
                EXPECT_TRUE(cardSaysWhatItHolds(*replica, id));
                EXPECT_TRUE(replica->pending().isEmpty());
            }
        }
    }
}

// C's retention pruned a list of more files than a call holds. While B uses
// the card again, A changes it in several calls and stops between them: A
// deletes it (its files' deletions first), copies it again after its own
// prune (its files anew first, the old ones' deletions last) or edits it into
// a text (the old files' deletions after the text). C fetches A's first call,
// then B's change: the list does not come back with the files the server
// holds then, which would go as all it holds. It stays pruned until A is
// back: then it is gone, or back whole.
TEST_F(SyncExchangeTest, APrunedListUsedElsewhereWhileItChangesInCallsComesBackOnlyWhole)
{
    const int files = RecordSender::maximumCallRecords + 308;
    enum class Change { deleted, copiedAgain, edited };
    for (const Change change : {Change::deleted, Change::copiedAgain, Change::edited}) {
        const bool deleted = change == Change::deleted;
        SCOPED_TRACE(deleted ? "deleted on A" : change == Change::copiedAgain ? "copied again on A" : "edited on A");
        startOver();
        const auto c = replica(3000ns);
        const ClassifiedContent list = fileListContent(files);
        const auto id = a->repository.upsertByHash(list, std::nullopt, a->now());
        a->sync();
        b->sync();
        c->sync();
        c->clock->advance(48h);
        ASSERT_EQ(c->repository.prune(HistoryCapacity::day, c->now()), 1);
        c->sync();
        if (deleted) {
            a->repository.deleteItem(id);
        } else if (change == Change::edited) {
            a->repository.updateText(id, u"the list, replaced"_qs);
        } else {
            a->sync();
            a->clock->advance(48h);
            ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
            ASSERT_EQ(a->repository.upsertByHash(list, std::nullopt, a->now()), id);
        }
        ASSERT_GT(a->exchange->sendBatch(1), 0); // its first call: then A stops
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        // C fetches A's first call, then B's use of the card.
        for (const bool touched : {false, true}) {
            if (touched) {
                b->clock->advance(1h);
                b->repository.touch(id, b->now());
                b->sync();
            }
            c->sync();
            if (c->repository.item(id)) {
                ADD_FAILURE() << "back with " << c->repository.representations(id).size() << " of " << files
                              << " files";
            }
        }
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {a.get(), b.get(), c.get()})
                replica->sync();
            if (c->repository.item(id)) {
                EXPECT_TRUE(contentOf(*c, id) == contentOf(*a, id))
                    << "back with " << c->repository.representations(id).size() << " representations";
            }
        }
        for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
            EXPECT_EQ(replica->repository.item(id).has_value(), !deleted);
            if (!deleted) {
                EXPECT_TRUE(contentOf(*replica, id) == contentOf(*a, id));
            }
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
        EXPECT_EQ(serverRecord(itemName(id)).has_value(), !deleted);
    }
}

// Two computers change one card's content at once: the card ends with both
// changes' representations, and a computer that merged them corrects what
// the card says of its content, so that one joining later shows it at once,
// whole, and every computer's card says what it holds.
TEST_F(SyncExchangeTest, ACardWhoseContentTwoComputersChangedAtOnceShowsWholeAtOnceElsewhere)
{
    const struct {
        const char *name;
        bool thumbnailOnA; // A adds a thumbnail to an image while B edits its text
    } cases[] = {{"two edits of the text", false}, {"a thumbnail and an edit", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto id = c.thumbnailOnA ? a->repository.upsertByHash(imageContent("\x89PNG\r\n\x1a\nchanged twice"),
                                                                    std::nullopt, a->now())
                                       : a->repository.upsertByHash(textContent(u"changed twice"_qs), std::nullopt,
                                                                    a->now());
        a->sync();
        b->sync();
        if (c.thumbnailOnA)
            ASSERT_TRUE(a->repository.storeImageThumbnail(id, "thumbnail bytes"));
        else
            a->repository.updateText(id, u"A's text"_qs);
        b->clock->advance(1s);
        b->repository.updateText(id, u"B's much longer text"_qs);
        for (int round = 0; round < 3; ++round) {
            a->sync();
            b->sync();
        }
        const auto joined = replica(3000ns);
        joined->sync();
        ASSERT_TRUE(joined->repository.item(id).has_value()) << "not shown at once";
        for (SyncReplica *replica : {a.get(), b.get(), joined.get()}) {
            SCOPED_TRACE(replica == a.get() ? "A" : replica == b.get() ? "B" : "a computer joining later");
            EXPECT_EQ(contentOf(*replica, id), contentOf(*a, id));
            EXPECT_TRUE(cardSaysWhatItHolds(*replica, id));
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// The item a long list's last file frees and the files parked before it
// become visible in one commit: the receiving history, read after every
// commit, never holds the card with part of its files, whether the item
// comes before its files or after them, in their pages or alone.
TEST_F(SyncExchangeTest, AnItemAndTheFilesThatWaitedForItShowInOneCommit)
{
    const struct {
        const char *name;
        int files;
        bool itemLast;
        bool fetchBetween; // the item is fetched in a page of its own
    } cases[] = {
        {"2,000 files in pages of 200, the item first", 2000, false, false},
        {"2,000 files in pages of 200, the item last", 2000, true, false},
        {"the item alone, then 200 files in one page", 200, false, true},
        {"200 files in one page, then the item alone", 200, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto [id, item, files] = sendListThenEmptyTheServer(c.files);
        ASSERT_EQ(files.size(), c.files);
        std::optional<qsizetype> fewest;
        const ObservationHandle watch =
            b->database->observe({u"clipboardItems"_qs, u"itemRepresentations"_qs}, [&] {
                if (b->repository.item(id))
                    fewest = std::min(fewest.value_or(c.files), b->repository.representations(id).size());
            });
        const auto fetch = [&] {
            for (bool more = true; more;)
                more = b->exchange->fetchPage(SyncExchange::pageSize);
        };
        const QList<QList<SyncRecord>> calls =
            c.itemLast ? QList<QList<SyncRecord>>{files, {item}} : QList<QList<SyncRecord>>{{item}, files};
        for (const QList<SyncRecord> &call : calls) {
            saveAsAnotherComputer(*sender, call, bytesByDigest(*a));
            if (c.fetchBetween)
                fetch();
        }
        fetch();
        EXPECT_EQ(fewest, c.files) << "the card showed with part of its files";
        EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }
}

// A page of a long list costs the receiver what the page brings, not what
// waits already: the files of a page fetched with 200 files of the list
// waiting take about the database work they take with 2,000 waiting. Each
// page keeps the staged bytes of the files still waiting, and those alone.
TEST_F(SyncExchangeTest, APageOfALongListCostsWhatItBringsNotWhatWaits)
{
    constexpr int page = 50;
    std::map<int, qint64> stepsWithWaiting;
    for (const int waiting : {200, 2000}) {
        SCOPED_TRACE(waiting);
        startOver();
        // The last file stays unsent: the item waits throughout.
        const auto [id, item, files] = sendListThenEmptyTheServer(waiting + page + 1);
        const QMap<QByteArray, QByteArray> bytes = bytesByDigest(*a);
        saveAsAnotherComputer(*sender, QList<SyncRecord>{item} + files.mid(0, waiting), bytes);
        b->sync();
        ASSERT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), waiting + 1);
        saveAsAnotherComputer(*sender, files.mid(waiting, page), bytes);
        stepsWithWaiting[waiting] = databaseStepsOf(*b->database, [&] { b->exchange->fetchPage(); });
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), waiting + page + 1);
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked" p
WHERE p."digest" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "sync_assets" a WHERE a."digest" = p."digest"))"),
                  0);
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_assets" a
WHERE NOT EXISTS (SELECT 1 FROM "sync_parked" p WHERE p."digest" = a."digest"))"),
                  0);
        EXPECT_FALSE(b->repository.item(id).has_value());
    }
    EXPECT_LT(double(stepsWithWaiting[2000]), 1.25 * double(stepsWithWaiting[200]))
        << stepsWithWaiting[200] << " steps with 200 waiting, " << stepsWithWaiting[2000] << " with 2,000";
}

// An exchange that finds nothing to send or fetch costs what it brings,
// nothing, whatever either computer holds: it runs after every change
// another computer makes and every five minutes, and holds the history's
// writer while it writes.
TEST_F(SyncExchangeTest, AnExchangeThatBringsNothingCostsTheSameWhateverIsHeld)
{
    std::map<int, std::pair<qint64, qint64>> steps; // files held: the sender's, the receiver's
    for (const int files : {200, 2000}) {
        SCOPED_TRACE(files);
        startOver();
        a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
        a->repository.upsertByHash(textContent(u"a card beside it"_qs), std::nullopt, a->now());
        a->sync();
        b->sync();
        a->sync();
        ASSERT_EQ(b->count(R"(SELECT count(*) FROM "main"."itemRepresentations")"), files + 1);
        steps[files] = {databaseStepsOf(*a->database, [&] { a->sync(); }),
                        databaseStepsOf(*b->database, [&] { b->sync(); })};
    }
    for (const auto &[held, computer] : {std::pair{steps[200].first, steps[2000].first},
                                         std::pair{steps[200].second, steps[2000].second}})
        EXPECT_LT(double(computer), 1.1 * double(held))
            << held << " steps with 200 files held, " << computer << " with 2,000";
}

// A computer that sent a long list (and was restarted before its next
// fetch) fetches its own records back: a page of them costs what it brings,
// however long the list.
TEST_F(SyncExchangeTest, APageOfTheRecordsAComputerSentCostsWhatItBrings)
{
    std::map<int, qint64> steps;
    for (const int files : {1000, 5000}) {
        SCOPED_TRACE(files);
        startOver();
        a->repository.upsertByHash(fileListContent(files), std::nullopt, a->now());
        a->exchange->sendAll();
        ASSERT_TRUE(a->pending().isEmpty());
        // The item and the first files' page is past; one in the list's middle.
        a->exchange->fetchPage();
        steps[files] = databaseStepsOf(*a->database, [&] { a->exchange->fetchPage(); });
    }
    EXPECT_LT(double(steps[5000]), 1.25 * double(steps[1000]))
        << steps[1000] << " steps with 1,000 files, " << steps[5000] << " with 5,000";
}

// What waits for an item is counted as it comes and goes: a representation
// parked again in a newer version counts once, one whose deletion comes
// stops counting, and the count goes with the item's content.
TEST_F(SyncExchangeTest, TheCountOfWhatWaitsForAnItemStaysTrue)
{
    const auto [id, item, files] = sendListThenEmptyTheServer(6);
    ASSERT_EQ(files.size(), 6);
    const auto expectCountTrue = [&](qsizetype waiting) {
        EXPECT_EQ(b->count(R"(SELECT coalesce(sum("count"), 0) FROM "sync_waiting_content")"), waiting);
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM (SELECT "itemRef", count(*) AS n, sum("stagedBytes") AS bytes
FROM "sync_parked" WHERE "type" = 'itemRepresentations' GROUP BY "itemRef") p
LEFT JOIN "sync_waiting_content" w ON w."item" = p."itemRef" AND w."count" = p.n AND w."bytes" = p.bytes
WHERE w."item" IS NULL)"),
                  0);
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked" p JOIN "sync_assets" a ON a."digest" = p."digest"
WHERE p."type" = 'itemRepresentations' AND p."stagedBytes" != length(a."data"))"),
                  0);
        // No staged bytes outlive the records that need them.
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_assets" a
WHERE NOT EXISTS (SELECT 1 FROM "sync_parked" p WHERE p."digest" = a."digest"))"),
                  0);
    };
    saveAsAnotherComputer(*sender, files, bytesByDigest(*a));
    b->sync();
    expectCountTrue(6);
    // A newer version of a waiting one, parked again in its place.
    server->changeAsAnotherDevice(*serverRecord(files[0].name));
    b->sync();
    expectCountTrue(6);
    // One deleted before its item came.
    for (const ModifyResult &result : sender->modify({}, {{files[1].type, files[1].name}}))
        ASSERT_EQ(result.status, ModifyResult::Status::saved);
    b->sync();
    expectCountTrue(5);

    // The item, whose byte size the five left never reach: it waits, and
    // shows with them once a version of it that says so comes.
    saveAsAnotherComputer(*sender, {item}, {});
    b->sync();
    expectCountTrue(5);
    SyncRecord corrected = *serverRecord(item.name);
    const QMap<QByteArray, QByteArray> bytes = bytesByDigest(*a);
    QList<RawRepresentation> five;
    qint64 fiveBytes = 0;
    for (const SyncRecord &file : files) {
        if (file.name == files[1].name)
            continue;
        five.append({QString(PasteboardTypeID::fileURL), bytes.value(file.assets.first().digest)});
        fiveBytes += file.assets.first().size;
    }
    corrected.values.insert(u"byteSize"_qs, SyncValue::integer(fiveBytes));
    corrected.values.insert(u"contentHash"_qs, SyncValue::text(contentHash(five)));
    server->changeAsAnotherDevice(corrected);
    b->sync();
    expectCountTrue(0);
    EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_waiting_content")"), 0);
    EXPECT_EQ(b->repository.representations(id).size(), 5);
}

// B has fetched a list's item and part of its files, which wait for the
// rest, when A replaces the list by a text: the item's new version comes
// before the deletions of the files (saves go first in a call), and B
// shows the card only with the text, never with the files that waited
// for the version before, in pages of any size. B that had the whole list
// shown, or nothing of it, ends with the text alone too.
TEST_F(SyncExchangeTest, AnItemWhoseContentChangedWhileItWaitedShowsOnlyItsNewContent)
{
    const struct {
        const char *name;
        int files;
        int fetchedBefore; // records of the list B fetched before the edit
        int page;          // B's page size after it
    } cases[] = {
        {"part of 30 files waited, the item and its text in one page", 30, 10, 2},
        {"part of 30 files waited, the item alone in a page", 30, 10, 1},
        {"part of 30 files waited, a page holds all", 30, 10, 200},
        {"part of 250 files waited, pages of 200", 250, 150, 200},
        {"the whole list shown before", 30, 31, 2},
        {"nothing of it fetched before", 30, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto id = a->repository.upsertByHash(fileListContent(c.files), std::nullopt, a->now());
        a->sync();
        for (int fetched = 0; fetched < c.fetchedBefore; fetched += 10)
            b->exchange->fetchPage(std::min(10, c.fetchedBefore - fetched));
        ASSERT_EQ(b->repository.item(id).has_value(), c.fetchedBefore > c.files);

        a->repository.updateText(id, u"the list's new text"_qs);
        a->sync();
        ASSERT_EQ(a->repository.representations(id).size(), 1);
        // A card new here shows whole from its first page on; one shown
        // before is whole once the fetch ends.
        const bool shownBefore = b->repository.item(id).has_value();
        int mixedPages = 0;
        for (bool more = true; more;) {
            more = b->exchange->fetchPage(c.page);
            if (!shownBefore && b->repository.item(id) && contentOf(*b, id) != contentOf(*a, id))
                ++mixedPages;
        }
        EXPECT_EQ(mixedPages, 0);
        ASSERT_TRUE(b->repository.item(id).has_value());
        EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }
}

// A edits a card's text to another of the same length while B holds part of
// the card from before: its old text (the item renamed since, so it came
// after) or its item (renamed after the edit, so it comes after its new
// text). B shows the card only with the new text on both, never the text of
// one version over the content of the other, whatever the pages.
TEST_F(SyncExchangeTest, AnEditOfTheSameLengthNeverShowsWithTheTextBeforeIt)
{
    const struct {
        const char *name;
        bool renamedBeforeTheEdit;
    } cases[] = {
        {"B holds the old text", true},
        {"B holds the item from before the edit", false},
    };
    for (const auto &c : cases) {
        for (const int page : {1, 2, SyncExchange::pageSize}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", pages of " << page);
            startOver();
            const auto id = a->repository.upsertByHash(textContent(u"the old text"_qs), std::nullopt, a->now());
            a->sync();
            if (c.renamedBeforeTheEdit) {
                a->repository.renameItem(id, u"renamed"_qs); // the item now comes after its text
                a->sync();
            }
            ASSERT_TRUE(b->exchange->fetchPage(1)); // the text alone, or the item alone
            ASSERT_FALSE(b->repository.item(id).has_value());
            a->repository.updateText(id, u"the new text"_qs);
            a->sync();
            if (!c.renamedBeforeTheEdit) {
                a->repository.renameItem(id, u"renamed"_qs); // the item now comes after its new text
                a->sync();
            }
            int mixed = 0;
            for (bool more = true; more;) {
                more = b->exchange->fetchPage(page);
                const std::optional<ClipboardItem> shown = b->repository.item(id);
                if (shown
                    && (contentOf(*b, id) != contentOf(*a, id) || shown->textContent != u"the new text"_qs))
                    ++mixed;
            }
            EXPECT_EQ(mixed, 0);
            ASSERT_TRUE(b->repository.item(id).has_value());
            EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
            EXPECT_EQ(b->repository.item(id)->textContent, u"the new text"_qs);
        }
    }
}

// A pins an item and edits its text, which B never sees: B clears its
// history and its deletion leaves the new representation alone on the
// server. A fetches the deletion and keeps the pinned item, to go again
// whole; unpinned and removed by its retention before it went, the item
// cannot go whole: the deletion stands, and the server keeps nothing of it,
// also when A fetches a change of that representation before it sends.
// Sent again, it is back whole everywhere.
TEST_F(SyncExchangeTest, AnItemKeptByAPinAndPrunedBeforeItWentAgainLeavesNothingOfItOnTheServer)
{
    const struct {
        const char *name;
        bool pruned;
        bool changedThere; // its representation changed on the server, fetched before A sends
    } cases[] = {
        {"sent again", false, false},
        {"pruned before it went again", true, false},
        {"pruned, its representation changed on the server", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool pruned = c.pruned;
        startOver();
        const auto id = a->repository.upsertByHash(textContent(u"edited while cleared"_qs), std::nullopt, a->now());
        a->sync();
        b->sync();
        const Pinboard board = a->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        a->repository.addToPinboard(id, board.id());
        a->repository.updateText(id, u"its new text"_qs);
        b->repository.clearHistory(true);
        a->exchange->sendAll();
        b->sync();
        a->exchange->fetchAll();
        ASSERT_TRUE(a->repository.item(id).has_value());
        if (pruned) {
            a->repository.removeFromPinboard(id, board.id());
            a->clock->advance(48h);
            a->repository.prune(HistoryCapacity::day, a->now());
            ASSERT_FALSE(a->repository.item(id).has_value());
        }
        if (c.changedThere) {
            QList<SyncRecord> representations = server->liveRecords();
            representations.removeIf([](const SyncRecord &record) { return record.type != u"itemRepresentations"_qs; });
            ASSERT_EQ(representations.size(), 1);
            server->changeAsAnotherDevice(representations.front());
            a->exchange->fetchAll();
        }
        for (int round = 0; round < 3; ++round) {
            a->sync();
            b->sync();
        }
        for (const SyncRecord &record : server->liveRecords()) {
            if (record.type == u"itemRepresentations"_qs) {
                EXPECT_TRUE(serverRecord(record.parentName.value_or(QString()))) << record.name.toStdString();
            }
        }
        EXPECT_EQ(serverRecord(itemName(id)).has_value(), !pruned);
        EXPECT_EQ(b->repository.item(id).has_value(), !pruned);
        if (!pruned) {
            EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
        }
        for (SyncReplica *replica : {a.get(), b.get()}) {
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// The server holds A's card without its representations: another computer
// deleted them (one that deleted the card after its item's deletion had
// come, while a pin elsewhere sent the card again). A keeps them and sends
// them again; A's retention, which would remove the card before they went,
// holds it until then. Pruned before, the server would keep the card
// without content for good: B, new, would never show it.
TEST_F(SyncExchangeTest, ARepresentationSentAgainGoesBeforeRetentionRemovesItsCard)
{
    const struct {
        const char *name;
        ClassifiedContent content;
    } cases[] = {
        {"a text", textContent(u"held by A alone"_qs)},
        {"a list of files", fileListContent(3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto id = a->repository.upsertByHash(c.content, std::nullopt, a->now());
        a->sync();
        const auto whole = contentOf(*a, id);
        QList<RecordID> deletions;
        for (const ItemRepresentation &representation : a->repository.representations(id))
            deletions.append({u"itemRepresentations"_qs, representationName(representation)});
        MemoryRecordStore other(server);
        other.open();
        for (const ModifyResult &result : other.modify({}, deletions))
            ASSERT_EQ(result.status, ModifyResult::Status::saved);
        a->exchange->fetchAll();
        a->clock->advance(48h);
        EXPECT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 0) << "held until it has gone";
        a->sync();
        EXPECT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1) << "gone: retention takes it";
        b->sync();
        EXPECT_EQ(contentOf(*b, id), whole);
        for (SyncReplica *replica : {a.get(), b.get()}) {
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// B edits a card's text and sends the edit; A, not knowing it, deletes the
// card, so the server keeps B's text without its item. B fetches A's
// deletion (having deleted the card too, its own deletion still to go, or
// not): the card is gone from the server, and the deletion of B's text is
// still to go from here. C,
// which has the edit, pins the card, and, fetching the deletion, keeps it
// and sends it again whole, the server's text as it was. B, fetching that
// in pages of any size, takes the card back with its content and deletes
// nothing of it: a computer joining next shows it whole, as every computer
// does in the end.
TEST_F(SyncExchangeTest, ACardAPinBringsBackKeepsTheContentADeletionHereStillHadToTake)
{
    for (const auto &[page, deletedOnB] : {std::pair{1, true}, std::pair{2, true},
                                           std::pair{SyncExchange::pageSize, true}, std::pair{1, false},
                                           std::pair{SyncExchange::pageSize, false}}) {
        SCOPED_TRACE(::testing::Message() << "B fetches the card again in pages of " << page << ", "
                                          << (deletedOnB ? "having deleted it too" : "having only fetched"));
        startOver();
        const auto c = replica(3000ns);
        const auto id = a->repository.upsertByHash(textContent(u"kept by a pin"_qs), std::nullopt, a->now());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
        b->repository.updateText(id, u"edited on B"_qs);
        b->sync();
        c->sync();
        const auto whole = contentOf(*b, id);
        a->repository.deleteItem(id);
        a->exchange->sendAll();
        if (deletedOnB)
            b->repository.deleteItem(id);
        b->exchange->fetchAll();
        ASSERT_FALSE(serverRecord(itemName(id)).has_value());
        ASSERT_FALSE(b->pending().isEmpty()); // the deletion of B's text
        const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        c->repository.addToPinboard(id, board.id());
        c->sync();
        c->exchange->sendAll(); // the card again, as the engine sends after a fetch
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        for (bool more = true; more;)
            more = b->exchange->fetchPage(page);
        b->sync();
        const auto joined = replica(4000ns);
        joined->sync();
        EXPECT_EQ(contentOf(*joined, id), whole) << "a computer joining as B has synced";
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {b.get(), a.get(), c.get(), joined.get()})
                replica->sync();
        }
        for (SyncReplica *replica : {a.get(), b.get(), c.get(), joined.get()}) {
            SCOPED_TRACE(replica == a.get()   ? "A"
                         : replica == b.get() ? "B"
                         : replica == c.get() ? "C"
                                              : "a computer joining later");
            EXPECT_EQ(replica->repository.items(board.id()).size(), 1);
            EXPECT_EQ(contentOf(*replica, id), whole);
            EXPECT_TRUE(replica->pending().isEmpty());
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// As above, but B sends before it fetches the card again: its deletion of
// the content it added (a thumbnail, or an edit's text) would leave the card
// on the server saying more than it holds, and no computer would show it
// again. It waits for the fetch that brings the card back whole. When C
// missed B's change and sent the card again without it, the deletion goes
// (the card is whole without it). Every computer, and one joining later,
// shows the card pinned, with C's content.
TEST_F(SyncExchangeTest, ADeletionHereLeavesWholeACardAPinSentAgainBeforeItWent)
{
    enum class Change { thumbnail, edit };
    for (const auto &[change, cHasIt] : {std::pair{Change::thumbnail, true}, std::pair{Change::thumbnail, false},
                                         std::pair{Change::edit, true}, std::pair{Change::edit, false}}) {
        SCOPED_TRACE(::testing::Message() << (change == Change::thumbnail ? "a thumbnail B added" : "B's edit")
                                          << (cHasIt ? ", C holds it" : ", C missed it"));
        startOver();
        const auto c = replica(3000ns);
        const auto id = a->repository.upsertByHash(change == Change::thumbnail
                                                       ? imageContent(QByteArray("\x89PNG\r\n\x1a\npinned", 14))
                                                       : textContent(u"kept by a pin"_qs),
                                                   std::nullopt, a->now());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
        if (change == Change::thumbnail)
            ASSERT_TRUE(b->repository.storeImageThumbnail(id, QByteArray("thumbnail from B")));
        else
            b->repository.updateText(id, u"edited on B"_qs);
        b->sync();
        if (cHasIt)
            c->sync();
        const auto kept = contentOf(*c, id);
        a->repository.deleteItem(id);
        a->exchange->sendAll();
        b->exchange->fetchAll();
        ASSERT_FALSE(b->repository.item(id).has_value());
        ASSERT_FALSE(b->pending().isEmpty()); // the deletion of what B added
        const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        c->repository.addToPinboard(id, board.id());
        c->sync();
        c->exchange->sendAll(); // the card again, as the engine sends after a fetch
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        b->exchange->sendAll();
        c->sync();
        const auto joined = replica(4000ns);
        joined->sync();
        EXPECT_EQ(contentOf(*joined, id), kept) << "a computer joining as B and C have synced";
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {b.get(), a.get(), c.get(), joined.get()})
                replica->sync();
        }
        // D: the computer that joined later.
        expectKeptEverywhere({a.get(), b.get(), c.get(), joined.get()}, id, kept, [&](SyncReplica &replica) {
            EXPECT_EQ(replica.repository.items(board.id()).size(), 1);
            EXPECT_TRUE(replica.pending().isEmpty());
        });
    }
}

// Two computers that kept a card for a pin each sent their own copy of its
// text, and the server holds the card saying the bytes of one. A fetches it
// so, with a change of the card's own still to go (a rename), or nothing:
// the card says what it holds before anything of it goes, and a computer
// joining later shows it, whole, as A does.
TEST_F(SyncExchangeTest, ACardThatHoldsMoreThanItSaysSaysSoBeforeItsOwnChangeGoes)
{
    for (const bool renamedOnA : {false, true}) {
        SCOPED_TRACE(renamedOnA ? "a rename of it to go from A" : "nothing of it to go from A");
        startOver();
        const auto id = a->repository.upsertByHash(textContent(u"kept twice"_qs), std::nullopt, a->now());
        a->sync();
        SyncRecord item = *serverRecord(itemName(id));
        SyncRecord copy = *serverRecord(representationName(a->repository.representations(id).front()));
        const QUuid copyID = QUuid::createUuid();
        copy.name = SyncRecord::recordName(copyID.toString(QUuid::WithoutBraces), u"itemRepresentations"_qs);
        copy.values.insert(u"id"_qs, SyncValue::uuid(copyID));
        item.values.insert(u"name"_qs, SyncValue::text(u"kept elsewhere"_qs));
        server->changeAsAnotherDevice(item);
        server->changeAsAnotherDevice(copy);
        if (renamedOnA) {
            a->clock->advance(1min);
            a->repository.renameItem(id, u"renamed on A"_qs);
        }
        a->exchange->fetchAll();
        a->exchange->sendAll();
        ASSERT_EQ(a->repository.representations(id).size(), 2);
        const auto joined = replica(4000ns);
        joined->sync();
        a->sync();
        // "B" in the traces: the computer that joined.
        expectKeptEverywhere({a.get(), joined.get()}, id, contentOf(*a, id),
                             [&](SyncReplica &replica) { EXPECT_TRUE(replica.pending().isEmpty()); });
    }
}

// A's card has column times that wait for the server's copy, as a prune
// leaves them when it removed the card's content before it went and no copy
// of it was known. B, not knowing A's pin, deletes the card: A keeps it and
// sends it again as new, with a modification time (one without is refused
// everywhere), and B shows it pinned, whole.
TEST_F(SyncExchangeTest, ACardWhoseTimesWaitForTheServersCopyGoesAgainWithATime)
{
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed on A since" : "not renamed since");
        startOver();
        const auto id = cardOnEach(*a, {a.get(), b.get()});
        const Pinboard board = a->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        a->repository.addToPinboard(id, board.id());
        a->sync();
        a->inspect([&](Connection &connection) {
            RecordMetadata metadata = *SyncMetadata::record(connection, itemName(id));
            metadata.times = ColumnTimes{-1, {}};
            SyncMetadata::storeRecord(connection, metadata);
        });
        if (renamed) {
            a->clock->advance(1min);
            a->repository.renameItem(id, u"renamed on A"_qs);
        }
        b->repository.deleteItem(id);
        b->sync();
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {a.get(), b.get()})
                replica->sync();
        }
        const std::optional<SyncRecord> onServer = serverRecord(itemName(id));
        ASSERT_TRUE(onServer.has_value());
        EXPECT_GE(onServer->recordTime(), 0);
        expectKeptEverywhere({a.get(), b.get()}, id, contentOf(*a, id), [&](SyncReplica &replica) {
            EXPECT_EQ(replica.repository.items(board.id()).size(), 1);
            EXPECT_TRUE(replica.pending().isEmpty());
        });
    }
}

// B's retention removes a card; C pins it, and A, not knowing the pin,
// deletes it. B fetches the pin in a page without the deletion: the pin waits
// for the card. C, fetching the deletion, keeps the card for its pin and
// sends it again as it was: B brings it back for the pin that waits for it,
// and shows it pinned, whole, as every computer does.
TEST_F(SyncExchangeTest, ACardRetentionRemovedComesBackForAPinThatWaitsForIt)
{
    const auto c = replica(3000ns);
    const auto id = a->repository.upsertByHash(textContent(u"pinned while pruned"_qs), std::nullopt, a->now());
    for (SyncReplica *replica : {a.get(), b.get(), c.get()})
        replica->sync();
    const auto whole = contentOf(*a, id);
    b->clock->advance(48h);
    ASSERT_EQ(b->repository.prune(HistoryCapacity::day, b->now()), 1);
    b->sync();
    const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
    c->repository.addToPinboard(id, board.id());
    c->exchange->sendAll();
    a->repository.deleteItem(id);
    a->exchange->sendAll();
    ASSERT_TRUE(b->exchange->fetchPage(2)); // the pinboard and its entry
    c->sync();
    c->exchange->sendAll(); // the card again, as the engine sends after a fetch
    ASSERT_TRUE(serverRecord(itemName(id)).has_value());
    for (int round = 0; round < 3; ++round) {
        for (SyncReplica *replica : {b.get(), a.get(), c.get()})
            replica->sync();
    }
    ASSERT_TRUE(serverRecord(itemName(id)).has_value());
    for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
        SCOPED_TRACE(replica == a.get() ? "A" : replica == b.get() ? "B" : "C");
        EXPECT_EQ(replica->repository.items(board.id()).size(), 1);
        EXPECT_EQ(contentOf(*replica, id), whole);
        EXPECT_TRUE(replica->pending().isEmpty());
        EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }
}

// B holds a card pruned here, whose representation another computer sends
// again while the card's deletion is on its way (the server holds the
// representation a moment without its item): the representation waits
// here, and the card's deletion, fetched next, queues its deletion here too.
// When a computer that kept the card sends it again whole, B never shows it
// without the content that deletion still to go skips.
TEST_F(SyncExchangeTest, AWaitingRepresentationThatADeletionHereSkipsCountsForNothing)
{
    for (const int page : {1, 2, SyncExchange::pageSize}) {
        SCOPED_TRACE(page);
        startOver();
        const QByteArray bytes("\x89PNG\r\n\x1a\nkept elsewhere", 22);
        const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
        a->sync();
        b->sync();
        SyncRecord item = *serverRecord(itemName(id));
        SyncRecord representation = *serverRecord(representationName(a->repository.representations(id).front()));
        b->clock->advance(48h);
        ASSERT_EQ(b->repository.prune(HistoryCapacity::day, b->now()), 1);
        b->sync();
        MemoryRecordStore other(server);
        other.open();
        // The representation changed, then the item's deletion alone.
        const QByteArray changed = bytes + "changed";
        other.putAsset(SyncRows::digest(changed), changed);
        representation.assets.first() = {SyncRows::digest(changed), changed.size()};
        representation.values.insert(SyncRecord::digestKey(representation.assets.firstKey()),
                                     SyncValue::bytes(SyncRows::digest(changed)));
        server->changeAsAnotherDevice(representation);
        for (const ModifyResult &result : other.modify({}, {{item.type, item.name}}))
            ASSERT_EQ(result.status, ModifyResult::Status::saved);
        for (bool more = true; more;)
            more = b->exchange->fetchPage(1);
        // A computer that kept it sends it again whole.
        item.values.insert(u"byteSize"_qs, SyncValue::integer(changed.size()));
        server->changeAsAnotherDevice(item);
        server->changeAsAnotherDevice(representation);
        int empty = 0;
        for (bool more = true; more;) {
            more = b->exchange->fetchPage(page);
            if (b->repository.item(id) && b->repository.representations(id).isEmpty())
                ++empty;
        }
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked" p JOIN "sync_pending" q ON q."name" = p."name"
WHERE q."kind" = 'delete')"),
                  0);
    }
}

// A pins a card offline while B deletes it; C fetches the deletion of the
// card's image, clears its history (not knowing the pin either), then
// fetches the card's deletion. A keeps the card and sends it again whole:
// C, whose deletion of the image is still to go, shows the card only with
// its image, from the first page on, and every computer ends with it whole.
TEST_F(SyncExchangeTest, ACardSentAgainWholeShowsWithItsContentWhereADeletionOfItWaitsToGo)
{
    for (const int page : {1, 2, 200}) {
        SCOPED_TRACE(page);
        startOver();
        const QByteArray bytes("\x89PNG\r\n\x1a\npinned on A", 20);
        const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
        a->sync();
        const auto c = replica(3000ns);
        b->sync();
        c->sync();
        const Pinboard board = a->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        a->repository.addToPinboard(id, board.id());
        b->repository.deleteItem(id);
        b->exchange->sendAll();
        ASSERT_TRUE(c->exchange->fetchPage(1)); // the image's deletion
        c->repository.clearHistory(true);
        c->exchange->fetchAll();
        a->sync();
        a->exchange->sendAll(); // the card again, as the engine sends after a fetch
        int emptyPages = 0;
        for (bool more = true; more;) {
            more = c->exchange->fetchPage(page);
            if (c->repository.item(id) && c->repository.representations(id).isEmpty())
                ++emptyPages;
        }
        EXPECT_EQ(emptyPages, 0);
        for (int round = 0; round < 3; ++round) {
            for (SyncReplica *replica : {a.get(), b.get(), c.get()})
                replica->sync();
        }
        for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
            ASSERT_TRUE(replica->repository.item(id).has_value());
            EXPECT_EQ(contentOf(*replica, id), contentOf(*a, id));
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// An item whose representations never reach its byte size waits, whatever
// the time, and shows once a version of it that says what they hold comes.
TEST_F(SyncExchangeTest, AnItemWhoseContentNeverComesWholeWaitsWhateverTheTime)
{
    const auto id = a->repository.upsertByHash(textContent(u"less than it says"_qs), std::nullopt, a->now());
    a->sync();
    QList<SyncRecord> records = server->liveRecords();
    SyncRecord said;
    for (SyncRecord &record : records) {
        if (record.type == u"clipboardItems"_qs) {
            said = record;
            record.values.insert(u"byteSize"_qs, SyncValue::integer(1000));
        }
    }
    server = std::make_shared<MemoryRecordServer>();
    MemoryRecordStore sender(server);
    sender.open();
    sender.ensureZone();
    saveAsAnotherComputer(sender, records, bytesByDigest(*a));
    b = replica(2000ns);
    b->sync();
    EXPECT_FALSE(b->repository.item(id).has_value());
    for (const std::chrono::minutes wait : {9min, 2min, 24 * 60min}) {
        b->clock->advance(wait);
        b->sync();
        EXPECT_FALSE(b->repository.item(id).has_value()) << "shown after a wait";
    }
    said.changeTag = serverRecord(said.name)->changeTag;
    server->changeAsAnotherDevice(said);
    b->sync();
    ASSERT_TRUE(b->repository.item(id).has_value());
    EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
    EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
}

// A record waiting for what has not come is tried again only when it may
// have come: a page that brings nothing for the waiting cards leaves them
// where they are, and one that brings a card's content shows that card.
TEST_F(SyncExchangeTest, AWaitingCardIsTriedAgainOnlyWhenItsContentMayHaveCome)
{
    for (int i = 0; i < 20; ++i)
        a->repository.upsertByHash(textContent(QStringLiteral("waiting %1").arg(i)), std::nullopt, a->now());
    a->sync();
    QList<SyncRecord> withheld = server->liveRecords();
    withheld.removeIf([](const SyncRecord &record) { return record.type != u"itemRepresentations"_qs; });
    for (const SyncRecord &record : std::as_const(withheld))
        server->eraseRecord(record.name);
    b->sync();
    ASSERT_TRUE(b->repository.recentItems(-1).isEmpty());
    ASSERT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 20);

    // Each parked record by its row, which a record parked again changes.
    const auto parked = [&] {
        return b->inspect([](Connection &connection) {
            QMap<QString, qint64> rows;
            for (const Row &row : connection.query(R"(SELECT "name", rowid FROM "sync_parked")"))
                rows.insert(row.text(0), row.integer(1));
            return rows;
        });
    };
    QMap<QString, qint64> before = parked();
    const auto c = replica(3000ns);
    const auto unrelated = c->repository.upsertByHash(textContent(u"unrelated"_qs), std::nullopt, c->now());
    c->sync();
    b->exchange->fetchAll();
    EXPECT_TRUE(b->repository.item(unrelated).has_value());
    EXPECT_EQ(parked(), before);

    MemoryRecordStore store(server);
    store.open();
    saveAsAnotherComputer(store, {withheld.front()}, bytesByDigest(*a));
    b->exchange->fetchAll();
    EXPECT_EQ(b->repository.recentItems(-1).size(), 2);
    expectCardsWhole(*b, a.get());
    const auto shown = ExchangeRows::keyValue(withheld.front(), QLatin1StringView("itemID"));
    before.remove(shown.value_or(QString()) + u":clipboardItems"_qs);
    EXPECT_EQ(parked(), before);
}

// A change of an item that this computer's retention removes before it is
// sent goes only whole: the text edited here, or the item itself when its
// first send did not reach the server. Otherwise the other computer keeps
// what it had, whole, and the server keeps the version it has.
TEST_F(SyncExchangeTest, AChangePrunedBeforeItWasSentGoesOnlyWhole)
{
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "a text edited, then pruned" : "a new item whose send failed, then pruned");
        startOver();
        const auto id = a->repository.upsertByHash(imageContent("\x89PNG\r\n\x1a\nfirst"), std::nullopt, a->now());
        if (edited) {
            a->sync();
            b->sync();
            a->repository.updateText(id, u"edited"_qs);
        } else {
            server->failNextCall(RecordStore::Operation::putAsset,
                                 RecordStoreError(RecordStoreError::Kind::unreachable, u"unreachable"_qs));
            EXPECT_THROW(a->exchange->sendAll(), RecordStoreError);
        }
        a->clock->advance(48h);
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        a->sync();
        b->sync();
        EXPECT_TRUE(a->pending().isEmpty());
        expectCardsWhole(*b);
        EXPECT_EQ(b->repository.recentItems(-1).size(), edited ? 1 : 0);
        bool itemLive = false;
        bool representationLive = false;
        for (const SyncRecord &record : server->liveRecords()) {
            itemLive = itemLive || record.name == itemName(id);
            representationLive =
                representationLive || record.value(u"itemID"_qs) == SyncValue::text(id.rawIdentifier().toLower());
        }
        EXPECT_EQ(itemLive, edited);
        EXPECT_EQ(representationLive, edited) << "the server's copy is whole";
    }
}

// A list of more files than a call holds, removed here by retention between
// its calls (its send failed, or the computer slept past the retention
// age): the server never keeps part of it. Retention takes it once the rest
// has gone; every computer, and one joining later, shows it whole.
TEST_F(SyncExchangeTest, AListPrunedBetweenItsCallsIsNeverLeftInPartOnTheServer)
{
    const struct {
        int files;
        int callsBefore; // calls that went before the prune
    } cases[] = {{RecordSender::maximumCallRecords + 500, 1}, {RecordSender::maximumCallRecords * 3 + 500, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.files << " files, pruned after call " << c.callsBefore);
        startOver();
        const auto id = a->repository.upsertByHash(fileListContent(c.files), std::nullopt, a->now());
        for (int call = 0; call < c.callsBefore; ++call)
            ASSERT_GT(a->exchange->sendBatch(1), 0);
        b->sync();
        a->clock->advance(48h);
        a->repository.prune(HistoryCapacity::day, a->now());
        const auto onServer = [&] {
            qsizetype files = 0;
            for (const SyncRecord &record : server->liveRecords())
                files += record.value(u"itemID"_qs) == SyncValue::text(id.rawIdentifier().toLower()) ? 1 : 0;
            return serverRecord(itemName(id)) ? files : -1;
        };
        for (int round = 0; round < 3; ++round) {
            a->sync();
            b->clock->advance(11min);
            b->sync();
            EXPECT_TRUE(!b->repository.item(id) || contentOf(*b, id).size() == c.files)
                << "B shows " << contentOf(*b, id).size() << " of " << c.files << " files";
        }
        EXPECT_EQ(onServer(), c.files);
        EXPECT_TRUE(a->pending().isEmpty());
        // Now that the server holds it whole, retention takes it here.
        EXPECT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        a->sync();
        EXPECT_EQ(onServer(), c.files);
        const auto joined = replica(3000ns);
        joined->sync();
        for (SyncReplica *replica : {b.get(), joined.get()}) {
            SCOPED_TRACE(replica == b.get() ? "B" : "a computer joining later");
            ASSERT_TRUE(replica->repository.item(id).has_value());
            EXPECT_EQ(contentOf(*replica, id).size(), c.files);
            EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
        }
    }
}

// A computer that sends the deletions of a clear in two calls (as one of an
// earlier version could) deletes an item's only representation first: the
// card stays whole here, pinned or not, and its representation goes to the
// server again. The item's own deletion then takes the card, unless it is
// pinned here; either way, nothing is left on the server without its item.
TEST_F(SyncExchangeTest, ARepresentationDeletedAloneStaysWhileNothingReplacesIt)
{
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned here" : "not pinned");
        startOver();
        const QByteArray bytes("\x89PNG\r\n\x1a\nonly representation", 27);
        const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
        a->sync();
        b->sync();
        const Pinboard board = b->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
        if (pinned) {
            b->repository.addToPinboard(id, board.id());
            b->sync();
        }
        const ItemRepresentation representation = a->repository.representations(id).front();

        MemoryRecordStore earlier(server);
        earlier.open();
        earlier.modify({}, {{u"itemRepresentations"_qs, representationName(representation)}});
        b->sync();
        b->exchange->sendAll(); // what the fetch left to send, as the engine does
        ASSERT_EQ(b->repository.representations(id).size(), 1);
        EXPECT_EQ(b->repository.representations(id).front().data, bytes);
        EXPECT_TRUE(serverRecord(representationName(representation)));

        earlier.modify({}, {{u"clipboardItems"_qs, itemName(id)}});
        for (int round = 0; round < 4; ++round) {
            b->sync();
            a->sync();
        }
        for (SyncReplica *replica : {a.get(), b.get()}) {
            SCOPED_TRACE(replica == a.get() ? "A" : "B");
            expectCardsWhole(*replica);
            EXPECT_EQ(replica->repository.item(id).has_value(), pinned);
            EXPECT_TRUE(replica->pending().isEmpty());
        }
        EXPECT_EQ(serverRecord(representationName(representation)).has_value(), pinned);
    }
}

// B copies an item of three types (a file list with its text and HTML), and
// keeps its types beside it; A changes the item's rows and B fetches the
// change. The types B offers are those of its rows whatever the change did
// to them, also when its largest row stays the same one or is taken again.
TEST_F(SyncExchangeTest, TheTypesOfferedFollowTheRowsWhateverTheFetchedChangeDid)
{
    const QString file(PasteboardTypeID::fileURL);
    const QString html(PasteboardTypeID::html);
    const QString text(PasteboardTypeID::plainText);
    const QString rtf(PasteboardTypeID::rtf);
    using ItemID = ID<ClipboardItem>;
    // A program write on A (its capture sends it as any change of A's) of
    // the item's rows of `type`, and the fetch that brings it to B.
    const auto onA = [&](const char *statement, const ItemID &item, const QString &type) {
        a->database->write([&](Connection &c) { c.execute(statement, item.rawIdentifier(), type); });
        a->sync();
        b->sync();
    };
    const auto deleteType = [&](const QString &type) {
        return [&, type](const ItemID &item) {
            onA(R"(DELETE FROM "itemRepresentations" WHERE "itemID" = ? AND "uti" = ?)", item, type);
        };
    };
    const auto addRtf = [&](const ItemID &item) {
        onA(R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (?, ?, x'7B7D'))", item, rtf);
    };
    struct Case {
        const char *name;
        std::function<void(const ItemID &)> change;
        QStringList types;
    };
    const std::vector<Case> cases{
        {"the HTML, between its files, deleted", deleteType(html), {file, text}},
        {"the HTML's type changed in place",
         [&](const ItemID &item) {
             onA(R"(UPDATE "itemRepresentations" SET "uti" = 'public.rtf' WHERE "itemID" = ? AND "uti" = ?)", item,
                 html);
         },
         {file, rtf, text}},
        {"a row of a new type added", addRtf, {file, html, rtf, text}},
        {"its last row deleted, then a row of a new type added",
         [&](const ItemID &item) {
             deleteType(text)(item);
             addRtf(item);
         },
         {file, html, rtf}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // A list long enough for its types to be kept beside it on B.
        QList<RawRepresentation> list{{file, "file:///tmp/b"}, {html, "<b>b a</b>"}};
        for (int i = 0; i < AppDatabase::manyRepresentationRows; ++i)
            list.append({file, "file:///tmp/a" + QByteArray::number(i)});
        list.append({text, "b a"});
        const ItemID id = b->repository.upsertByHash(*classify(list), std::nullopt, b->now());
        b->sync();
        a->sync();
        ASSERT_EQ(b->repository.representationTypes(id), (QStringList{file, html, text}));
        c.change(id);
        const QStringList rows = b->inspect([&](Connection &connection) {
            QStringList types;
            for (const Row &row : connection.query(
                     R"(SELECT DISTINCT "uti" FROM "itemRepresentations" WHERE "itemID" = ? ORDER BY "uti")",
                     id.rawIdentifier()))
                types << row.text(0);
            return types;
        });
        EXPECT_EQ(rows, c.types);
        EXPECT_EQ(b->repository.representationTypes(id), c.types);
    }
}

// A local change older than the server's copy of its column, which no save
// could send, takes the server's value into the row when it goes: a
// representation's type changed so offers the new one.
TEST_F(SyncExchangeTest, AServerTypeTakenIntoARowAsItsChangeGoesIsOffered)
{
    const QString html(PasteboardTypeID::html);
    const QString text(PasteboardTypeID::plainText);
    const QString rtf(PasteboardTypeID::rtf);
    const auto id = b->repository.upsertByHash(*classify({{html, "<b>b</b>"}, {text, "b"}}), std::nullopt, b->now());
    b->sync();
    ASSERT_EQ(b->repository.representationTypes(id), (QStringList{html, text}));
    b->inspect([&](Connection &connection) {
        for (const ItemRepresentation &representation : b->repository.representations(id)) {
            if (representation.uti != html)
                continue;
            RecordMetadata metadata = *SyncMetadata::record(connection, representationName(representation));
            SyncRecord known = *metadata.known();
            setColumn(known, u"uti"_qs, SyncValue::text(rtf), std::numeric_limits<qint64>::max());
            metadata.knownBody = RecordCodec::encodeBody(known);
            SyncMetadata::storeRecord(connection, metadata);
            SyncMetadata::queue(connection, metadata.name, PendingChange::Kind::save);
        }
    });
    b->exchange->sendAll();
    EXPECT_EQ(b->repository.representationTypes(id), (QStringList{rtf, text}));
}

// The files, and the pages C fetches before the deletion (none: all); pages
// of 7 cut a short list too. One test case each, so that each stays short
// under the sanitizers.
struct KeptListFetch {
    int files;
    int page;
    int pagesBefore;
};

class SyncExchangeKeptListTest : public SyncExchangeTest, public ::testing::WithParamInterface<KeptListFetch> {};

// C pins a list (the server knows the pin, or not yet) while A replaces its
// content (a copy that takes it back after a prune, or an edit of its text)
// and B, not knowing the pin, deletes it. C fetches the replacement in pages
// and sees the deletion after its first page, its second or its last; A
// sees it before C's copy of the card is back on the server, or after. The
// card stays pinned, and every computer ends with the same whole content,
// one version of it (a list taken back holds the same files under other
// names), never a mix of the old representations and part of the new, and
// without the wait for content that never comes.
TEST_P(SyncExchangeKeptListTest, AListKeptByAPinWhileItsReplacementIsFetchedGoesAgainWhole)
{
    const KeptListFetch fetch = GetParam();
    for (const bool takenBack : {true, false}) {
        for (const bool pinConfirmed : {false, true}) {
            for (const bool resentFirst : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << fetch.files << " files, replaced by "
                             << (takenBack ? "a copy taking it back" : "an edit") << ", deleted after "
                             << (fetch.pagesBefore == 0 ? std::string("the last page")
                                                        : "page " + std::to_string(fetch.pagesBefore))
                             << ", pin " << (pinConfirmed ? "confirmed" : "unconfirmed") << ", A fetches it "
                             << (resentFirst ? "after" : "before") << " C sends the card again");
                startOver();
                const auto c = replica(3000ns);
                const ClassifiedContent list = *classify(fileList(fetch.files));
                const auto id = a->repository.upsertByHash(list, std::nullopt, a->now());
                a->sync();
                b->sync();
                c->sync();

                if (takenBack) {
                    a->clock->advance(48h);
                    ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
                    ASSERT_EQ(a->repository.upsertByHash(list, std::nullopt, a->now()), id);
                } else {
                    a->repository.updateText(id, u"the list, replaced"_qs);
                }
                a->sync();
                const auto replaced = contentOf(*a, id);
                b->exchange->fetchAll();

                if (fetch.pagesBefore == 0)
                    c->exchange->fetchAll();
                for (int page = 0; page < fetch.pagesBefore; ++page)
                    c->exchange->fetchPage(fetch.page);
                const Pinboard board = c->repository.createPinboard(u"Kept"_qs, u"#34C759"_qs);
                c->repository.addToPinboard(id, board.id());
                if (pinConfirmed)
                    c->exchange->sendAll();
                b->repository.deleteItem(id);
                b->exchange->sendAll();

                c->sync();
                if (resentFirst)
                    c->exchange->sendAll();
                for (int round = 0; round < 4; ++round) {
                    for (SyncReplica *replica : {a.get(), b.get(), c.get()})
                        replica->sync();
                }
                QStringList onServer;
                for (const SyncRecord &record : server->liveRecords()) {
                    if (record.type == u"itemRepresentations"_qs
                        && record.value(u"itemID"_qs) == SyncValue::text(id.rawIdentifier().toLower()))
                        onServer << record.name.toLower();
                }
                onServer.sort();
                for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
                    SCOPED_TRACE(replica == a.get() ? "A" : replica == b.get() ? "B" : "C");
                    ASSERT_TRUE(replica->repository.item(id).has_value());
                    EXPECT_EQ(replica->repository.items(board.id()).size(), 1);
                    EXPECT_TRUE(contentOf(*replica, id) == replaced)
                        << "holds " << replica->repository.representations(id).size() << " representations, not the "
                        << replaced.size() << " of the replacement";
                    QStringList held;
                    for (const ItemRepresentation &representation : replica->repository.representations(id))
                        held << representationName(representation).toLower();
                    held.sort();
                    EXPECT_TRUE(held == onServer) << "holds " << held.size() << " representations, the server "
                                                  << onServer.size() << ", not one version";
                    EXPECT_TRUE(replica->pending().isEmpty());
                    EXPECT_EQ(replica->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, SyncExchangeKeptListTest,
    ::testing::Values(KeptListFetch{30, 7, 1}, KeptListFetch{30, 7, 0}, KeptListFetch{450, SyncExchange::pageSize, 1},
                      KeptListFetch{450, SyncExchange::pageSize, 2}, KeptListFetch{450, SyncExchange::pageSize, 0}),
    [](const ::testing::TestParamInfo<KeptListFetch> &info) {
        return std::to_string(info.param.files) + "Files_" + std::to_string(info.param.page) + "PerPage_"
               + (info.param.pagesBefore == 0 ? std::string("DeletedAfterTheLast")
                                              : "DeletedAfter" + std::to_string(info.param.pagesBefore));
    });

// A list deleted elsewhere and fetched in pages, its representations'
// deletions first and its own last, costs the computer that fetches it no
// deletion sent back: each is done once, on the server, and the pages
// fetched again (a crash before the token was kept) change nothing.
TEST_F(SyncExchangeTest, AListDeletedElsewhereCostsNothingSentBack)
{
    for (const int files : {30, 450}) {
        for (const int page : {7, SyncExchange::pageSize}) {
            SCOPED_TRACE(::testing::Message() << files << " files, pages of " << page);
            startOver();
            const auto id = a->repository.upsertByHash(*classify(fileList(files)), std::nullopt, a->now());
            a->sync();
            b->sync();
            a->repository.deleteItem(id);
            a->sync();
            for (bool more = true; more;)
                more = b->exchange->fetchPage(page);
            EXPECT_FALSE(b->repository.item(id).has_value());
            EXPECT_TRUE(b->pending().isEmpty()) << b->pending().size() << " changes queued";
            EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_records" WHERE "state" = 'live')"), 0);
            b->inspect([](Connection &connection) {
                SyncMetadata::setState(connection, SyncMetadata::changeTokenKey, QString());
            });
            b->exchange->fetchAll();
            EXPECT_TRUE(b->pending().isEmpty()) << b->pending().size() << " changes queued after fetching again";
        }
    }
}

// A card deleted, its deletion done on the server, leaves nothing of it in
// any computer's metadata: the one that deleted it, one that fetched the
// deletion, in pages or at once, or one that joins later and fetches only
// the deletions. It stays deleted on each.
TEST_F(SyncExchangeTest, ADeletedCardLeavesNoMetadataBehind)
{
    for (const int page : {7, SyncExchange::pageSize}) {
        SCOPED_TRACE(::testing::Message() << "pages of " << page);
        startOver();
        const auto list = a->repository.upsertByHash(*classify(fileList(30)), std::nullopt, a->now());
        const auto text = a->repository.upsertByHash(textContent(u"deleted too"_qs), std::nullopt, a->now());
        a->sync();
        b->sync();
        ASSERT_GE(b->count(R"(SELECT count(*) FROM "sync_records")"), 30 + 1 + 2);
        a->repository.deleteItem(list);
        a->repository.deleteItem(text);
        a->sync();
        for (bool more = true; more;)
            more = b->exchange->fetchPage(page);
        b->sync();
        a->sync();
        const auto c = replica(3000ns);
        c->sync();
        for (SyncReplica *computer : {a.get(), b.get(), c.get()}) {
            SCOPED_TRACE(computer == a.get() ? "the computer that deleted" : computer == b.get() ? "one that fetched"
                                                                                                  : "one joining");
            EXPECT_EQ(computer->count(R"(SELECT count(*) FROM "sync_records")"), 0);
            EXPECT_TRUE(computer->pending().isEmpty()) << computer->pending().size() << " changes queued";
            EXPECT_TRUE(computer->repository.recentItems(-1).isEmpty());
        }
        EXPECT_TRUE(server->liveRecords().isEmpty());
    }
}

TEST_F(SyncExchangeTest, CopyingATextAgainAfterAPruneHereTouchesTheSameItemElsewhere)
{
    const auto id = a->repository.upsertByHash(textContent(u"copied again"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->clock->advance(48h); // A keeps a day, B everything
    ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
    a->sync();
    b->repository.renameItem(id, u"named on B"_qs); // A has not seen it when it copies again
    b->sync();
    const QDateTime copied = a->now();
    EXPECT_EQ(a->repository.upsertByHash(textContent(u"copied again"_qs), std::nullopt, copied), id);
    a->sync();
    b->sync();
    a->sync();
    for (SyncReplica *replica : {a.get(), b.get()}) {
        SCOPED_TRACE(replica == a.get() ? "the computer that pruned" : "the other computer");
        EXPECT_EQ(texts(replica->repository.recentItems(-1)), QStringList{u"copied again"_qs});
        const ClipboardItem item = *replica->repository.item(id);
        EXPECT_EQ(item.lastCopiedAt, copied);
        EXPECT_EQ(item.name, u"named on B"_qs);
        EXPECT_EQ(replica->repository.representations(id).size(), 1);
        EXPECT_TRUE(replica->pending().isEmpty());
    }
}

// A text edited here and removed by retention before the edit went stays on
// the server as it was: a later copy of the edited text is another card,
// not the pruned one taken back with content its record does not describe.
TEST_F(SyncExchangeTest, ACopyOfAnEditPrunedBeforeItWentIsANewCard)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\nedited into a text", 26);
    const auto id = a->repository.upsertByHash(imageContent(bytes), std::nullopt, a->now());
    a->sync();
    b->sync();
    a->repository.updateText(id, u"the edited text"_qs);
    a->clock->advance(48h);
    ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
    a->sync();
    const auto copied = a->repository.upsertByHash(textContent(u"the edited text"_qs), std::nullopt, a->now());
    a->sync();
    b->sync();
    EXPECT_NE(copied, id);
    for (SyncReplica *replica : {a.get(), b.get()}) {
        SCOPED_TRACE(replica == a.get() ? "A" : "B");
        for (const ClipboardItem &item : replica->repository.recentItems(-1))
            EXPECT_TRUE(cardSaysWhatItHolds(*replica, item.id())) << itemName(item.id()).toStdString();
    }
    ASSERT_TRUE(b->repository.item(id).has_value());
    EXPECT_EQ(contentOf(*b, id), (QList<std::pair<QString, QByteArray>>{{QString(PasteboardTypeID::png), bytes}}));
}

TEST_F(SyncExchangeTest, ATextCopiedAgainAfterAPruneIsTheSameItemAlsoAfterLaterWritesOfItsMetadata)
{
    // Writes of the pruned item's metadata after the prune: the change kept
    // for it goes out, alone or merged with the server's copy.
    for (const bool changedElsewhere : {false, true}) {
        SCOPED_TRACE(changedElsewhere ? "merged with a change from elsewhere" : "its kept change sent");
        const QString text = changedElsewhere ? u"merged after the prune"_qs : u"sent after the prune"_qs;
        const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
        a->sync();
        b->sync();
        a->repository.renameItem(id, u"renamed on A"_qs); // not sent before the prune
        a->clock->advance(48h);
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        if (changedElsewhere) {
            b->repository.updateSummary(id, u"summarised on B"_qs);
            b->sync();
        }
        a->sync();
        ASSERT_EQ(serverRecord(itemName(id))->value(u"name"_qs), SyncValue::text(u"renamed on A"_qs));
        EXPECT_EQ(a->repository.upsertByHash(textContent(text), std::nullopt, a->now()), id);
        a->sync();
        b->sync();
        EXPECT_EQ(b->repository.recentItems(-1).size(), 1);
        EXPECT_EQ(b->repository.representations(id).size(), 1);
        a->clock->advance(48h); // out of the way of the next round
        a->repository.prune(HistoryCapacity::day, a->now());
        b->repository.clearHistory(false);
        a->sync();
        b->sync();
    }
}

TEST_F(SyncExchangeTest, ACopyThatTookAPrunedItemBackStaysAgainstAClearMadeElsewhereBeforeIt)
{
    for (const bool fetchesFirst : {false, true}) {
        SCOPED_TRACE(fetchesFirst ? "the deletion is fetched first" : "the copy is sent first");
        const QString text = fetchesFirst ? u"fetched over"_qs : u"sent over"_qs;
        const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
        a->sync();
        b->sync();
        a->clock->advance(48h); // A keeps a day, B everything
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        a->sync();
        b->repository.clearHistory(true);
        b->sync();
        // A copies the text again before it learns of the clear.
        const QDateTime copied = a->now();
        ASSERT_EQ(a->repository.upsertByHash(textContent(text), std::nullopt, copied), id);
        if (fetchesFirst)
            a->exchange->fetchAll();
        a->sync();
        b->sync();
        a->sync();
        for (SyncReplica *replica : {a.get(), b.get()}) {
            SCOPED_TRACE(replica == a.get() ? "the computer that copied" : "the computer that cleared");
            const std::optional<ClipboardItem> item = replica->repository.item(id);
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(item->textContent, text);
            EXPECT_EQ(item->lastCopiedAt, copied);
            ASSERT_EQ(replica->repository.representations(id).size(), 1);
            EXPECT_EQ(replica->repository.representations(id).front().data, text.toUtf8());
            EXPECT_TRUE(replica->pending().isEmpty());
        }
        // Once the server has the copy, a later clear deletes it as any other.
        b->repository.clearHistory(true);
        b->sync();
        a->sync();
        EXPECT_FALSE(a->repository.item(id).has_value());
        EXPECT_FALSE(serverRecord(itemName(id)).has_value());
    }
}

// A's first send of a copy is stored but its reply lost; A renames the item
// (and edits it) and prunes it before it goes again. The server's copy, A's
// own, brings the item back at A's next fetch with the name A set, and the
// server's content.
TEST_F(SyncExchangeTest, ANameSetAfterASendWhoseReplyWasLostGoesWhenPrunedBeforeItWentAgain)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "renamed and edited" : "renamed");
        startOver();
        const QString text = u"reply lost"_qs;
        const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
        server->failNextCall(RecordStore::Operation::modify,
                             RecordStoreError(RecordStoreError::Kind::unreachable, u"unreachable"_qs), 0, true);
        EXPECT_THROW(a->exchange->sendAll(), RecordStoreError);
        a->clock->advance(1min);
        a->repository.renameItem(id, u"named after the send"_qs);
        if (edited)
            a->repository.updateText(id, u"an edit the prune takes"_qs);
        a->clock->advance(48h);
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        a->sync();
        a->sync();
        b->sync();
        for (SyncReplica *replica : {a.get(), b.get()}) {
            SCOPED_TRACE(replica == a.get() ? "A" : "B");
            const std::optional<ClipboardItem> item = replica->repository.item(id);
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(item->name, u"named after the send"_qs);
            EXPECT_EQ(item->textContent, text);
            ASSERT_EQ(replica->repository.representations(id).size(), 1);
            EXPECT_EQ(replica->repository.representations(id).front().data, text.toUtf8());
            EXPECT_TRUE(replica->pending().isEmpty());
        }
    }
}

// B clears its history offline; then A copies the text again, and B's clear
// reaches the server after the copy: nothing tells it from a clear made
// after the copy, so it takes the copy, whether the copy touched an item A
// holds or took back one A had pruned, and also when the copy stayed against
// a clear C made and sent before it.
TEST_F(SyncExchangeTest, AClearThatReachesTheServerAfterACopyElsewhereTakesIt)
{
    const struct {
        const char *name;
        bool prunedOnA;
        bool clearedOnC;
    } cases[] = {
        {"a copy of an item A holds", false, false},
        {"a copy of an item pruned on A", true, false},
        {"a copy of an item pruned on A, kept against C's clear", true, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startOver();
        auto c = replica(3000ns);
        const QString text = u"cleared offline"_qs;
        const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()})
            replica->sync();
        if (testCase.prunedOnA) {
            a->clock->advance(48h);
            ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
            a->sync();
        }
        b->repository.clearHistory(true);
        if (testCase.clearedOnC) {
            c->repository.clearHistory(true);
            c->sync();
        }
        ASSERT_EQ(a->repository.upsertByHash(textContent(text), std::nullopt, a->now()), id);
        a->sync();
        ASSERT_TRUE(serverRecord(itemName(id)).has_value());
        for (int round = 0; round < 2; ++round) {
            for (SyncReplica *replica : {b.get(), a.get(), c.get()})
                replica->sync();
        }
        EXPECT_FALSE(serverRecord(itemName(id)).has_value());
        for (SyncReplica *replica : {a.get(), b.get(), c.get()}) {
            EXPECT_FALSE(replica->repository.item(id).has_value());
            EXPECT_TRUE(replica->pending().isEmpty());
        }
    }
}

// The copy reaches the server in part: its representation is saved, the item
// refused (the clear deleted it there), and A keeps the item to send it again.
// A prune before it goes: the copy can no longer go whole, so the server's
// deletion stands, and the representation goes from the server too.
TEST_F(SyncExchangeTest, ACopyKeptAgainstAClearAndPrunedBeforeItWentAgainLeavesNothingHalf)
{
    const struct {
        const char *name;
        bool fetchedBefore; // its representation fetched back before the prune
        bool fetchedAfter;  // the clear's deletions fetched before the prune, its representation after
    } cases[] = {
        {"pruned right away", false, false},
        {"its representation fetched back before the prune", true, false},
        {"the deletions fetched before the prune, its representation after", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const QString text = u"kept, then pruned"_qs;
        const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
        a->sync();
        b->sync();
        a->clock->advance(48h);
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        b->repository.clearHistory(true);
        b->sync();
        ASSERT_EQ(a->repository.upsertByHash(textContent(text), std::nullopt, a->now()), id);
        a->exchange->sendBatch(); // the item refused, its representation saved
        if (c.fetchedBefore)
            a->exchange->fetchAll();
        if (c.fetchedAfter) {
            ASSERT_TRUE(a->exchange->fetchPage(2)); // the item's and its text's deletions
        }
        a->clock->advance(48h);
        ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
        if (c.fetchedAfter)
            a->exchange->fetchAll();
        a->sync();
        b->sync();
        a->sync();
        for (const SyncRecord &record : server->liveRecords())
            EXPECT_NE(record.value(u"itemID"_qs), SyncValue::text(id.rawIdentifier().toLower()))
                << qPrintable(record.name) << " is live on the server without its item";
        EXPECT_TRUE(a->pending().isEmpty());
        EXPECT_FALSE(b->repository.item(id).has_value());
        EXPECT_EQ(b->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
    }
}

// A pruned item's change that cannot go whole (the prune took a
// representation the server never had: a copy that took the item back, or
// an edit) leaves the item's content as the server has it, but what the user
// set on the item still reaches every computer, whether A sends first or
// fetches a change of the item made elsewhere first.
TEST_F(SyncExchangeTest, WhatTheUserSetOnAnItemPrunedBeforeItsChangeWentStillGoes)
{
    enum Step { pruneAndCopyAgain, rename, summarise, pinAndUnpin, edit };
    const struct {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"copied again after a prune, renamed", {pruneAndCopyAgain, rename}},
        {"renamed, then copied again after a prune", {rename, pruneAndCopyAgain}},
        {"copied again after a prune, summarised", {pruneAndCopyAgain, summarise}},
        {"copied again after a prune, pinned, renamed, unpinned", {pruneAndCopyAgain, pinAndUnpin}},
        {"copied again after a prune, renamed, edited", {pruneAndCopyAgain, rename, edit}},
        {"renamed and edited", {rename, edit}},
    };
    for (const auto &c : cases) {
        for (const bool fetchesFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fetchesFirst ? ", a change from B fetched first" : ", sent first"));
            startOver();
            const QString text = u"named on A"_qs;
            const auto id = a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
            a->sync();
            b->sync();
            std::optional<QString> name;
            std::optional<QString> summary;
            for (const Step step : c.steps) {
                a->clock->advance(1min);
                switch (step) {
                case pruneAndCopyAgain:
                    a->clock->advance(48h);
                    ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
                    a->repository.upsertByHash(textContent(text), std::nullopt, a->now());
                    break;
                case rename:
                    a->repository.renameItem(id, name = u"the name A set"_qs);
                    break;
                case summarise:
                    a->repository.updateSummary(id, summary = u"the summary A set"_qs);
                    break;
                case pinAndUnpin: {
                    const Pinboard board = a->repository.createPinboard(u"Board"_qs, u"#34C759"_qs);
                    a->repository.addToPinboard(id, board.id());
                    a->repository.renameItem(id, name = u"named while pinned"_qs);
                    a->repository.removeFromPinboard(id, board.id());
                    break;
                }
                case edit:
                    a->repository.updateText(id, u"an edit the prune takes"_qs);
                    break;
                }
            }
            a->clock->advance(48h);
            ASSERT_EQ(a->repository.prune(HistoryCapacity::day, a->now()), 1);
            if (fetchesFirst) {
                b->repository.updateLinkMetadata(id, {u"set on B"_qs, std::nullopt, std::nullopt, std::nullopt});
                b->sync();
                a->exchange->fetchAll();
            }
            a->sync();
            b->sync();
            a->sync();
            const std::optional<ClipboardItem> item = b->repository.item(id);
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(item->name, name);
            EXPECT_EQ(item->summary, summary);
            EXPECT_EQ(item->textContent, text);
            ASSERT_EQ(b->repository.representations(id).size(), 1);
            EXPECT_EQ(b->repository.representations(id).front().data, text.toUtf8());
            EXPECT_EQ(serverRecord(itemName(id))->value(u"name"_qs),
                      name ? std::optional(SyncValue::text(*name)) : std::nullopt);
            EXPECT_TRUE(a->pending().isEmpty());
            EXPECT_TRUE(b->pending().isEmpty());
        }
    }
}

TEST_F(SyncExchangeTest, TwoComputersWhoseChangeTimesTieEndWithTheSameValue)
{
    // C's change times share A's residue: both stamp the same time once a
    // record from a clock ahead raised both to the same time.
    auto c = replica(1000ns + 65536ns * 1000);
    const auto id = a->repository.upsertByHash(textContent(u"tied"_qs), std::nullopt, a->now());
    a->sync();
    c->sync();
    SyncRecord ahead = *serverRecord(itemName(id));
    setColumn(ahead, u"name"_qs, SyncValue::text(u"from a device ahead"_qs),
              a->clock->nanosecondsSinceEpoch() + std::chrono::nanoseconds(1h).count());
    server->changeAsAnotherDevice(ahead);
    a->sync();
    c->sync();
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A sends first" : "C sends first");
        a->repository.renameItem(id, aFirst ? u"A first"_qs : u"A second"_qs);
        c->repository.renameItem(id, aFirst ? u"C second"_qs : u"C first"_qs);
        ASSERT_EQ(a->metadata(itemName(id))->times.of(u"name"_qs), c->metadata(itemName(id))->times.of(u"name"_qs));
        SyncReplica &first = aFirst ? *a : *c;
        SyncReplica &second = aFirst ? *c : *a;
        first.sync();
        second.sync();
        first.sync();
        second.sync();
        const SyncValue onServer = *serverRecord(itemName(id))->value(u"name"_qs);
        EXPECT_EQ(SyncValue::text(*a->repository.item(id)->name), onServer);
        EXPECT_EQ(SyncValue::text(*c->repository.item(id)->name), onServer);
        EXPECT_TRUE(a->pending().isEmpty());
        EXPECT_TRUE(c->pending().isEmpty());
        // Both raised to the same time again, for the other order.
        SyncRecord again = *serverRecord(itemName(id));
        setColumn(again, u"summary"_qs, SyncValue::text(u"ahead again"_qs), again.recordTime() + 1'000'000'000);
        server->changeAsAnotherDevice(again);
        a->sync();
        c->sync();
    }
}

TEST_F(SyncExchangeTest, AnEntryAddedHereToAPinboardDeletedElsewhereGoesOnTheServerToo)
{
    const auto id = a->repository.upsertByHash(textContent(u"item"_qs), std::nullopt, a->now());
    const Pinboard board = a->repository.createPinboard(u"Doomed"_qs, u"#FF3B30"_qs);
    a->sync();
    b->sync();
    b->repository.addToPinboard(id, board.id()); // not sent yet
    a->repository.deletePinboard(board.id());
    a->sync();
    b->sync(); // sends the entry, then learns of the deletion
    b->sync(); // sends the entry's deletion
    for (const SyncRecord &record : server->liveRecords())
        EXPECT_NE(record.type, u"pinboardEntries"_qs) << record.name.toStdString();
    EXPECT_TRUE(b->pending().isEmpty());
}

// ---------------------------------------------------------------- account and zone

TEST_F(SyncExchangeTest, AnAccountChangeKeepsTheHistoryAndSendsItToTheNewAccount)
{
    const auto loose = a->repository.upsertByHash(textContent(u"loose"_qs), std::nullopt, a->now());
    const auto pinned = a->repository.upsertByHash(textContent(u"pinned"_qs), std::nullopt, a->now());
    const Pinboard board = a->repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    a->repository.addToPinboard(pinned, board.id());
    a->sync();

    // Another server: a new account with nothing in it.
    server = std::make_shared<MemoryRecordServer>();
    LogCapture log(lcSync());
    a->store = std::make_shared<MemoryRecordStore>(server);
    a->exchange = std::make_unique<SyncExchange>(a->database, *a->store);
    a->connect();
    a->sync();
    EXPECT_TRUE(log.messages().contains(u"Sync account changed; local history kept and sent to the new account."_qs));
    EXPECT_TRUE(a->repository.item(loose).has_value());
    EXPECT_EQ(texts(a->repository.items(board.id())), QStringList{u"pinned"_qs});

    auto other = replica(3000ns);
    other->sync();
    EXPECT_EQ(other->repository.item(loose), a->repository.item(loose));
    EXPECT_EQ(texts(other->repository.items(board.id())), QStringList{u"pinned"_qs});
    EXPECT_EQ(other->count(R"(SELECT count(*) FROM "itemRepresentations")"), 2);
}

// A zone deleted on the server (an administrator's act, or a restore) says
// nothing of what the user deleted: the history stays, one line says so, and
// the new zone is filled from it.
TEST_F(SyncExchangeTest, AZoneDeletedOnTheServerKeepsTheHistoryAndIsFilledFromItAndAFirstStartDeletesNothing)
{
    const auto id = a->repository.upsertByHash(textContent(u"before"_qs), std::nullopt, a->now());
    a->sync();
    // A first start with a history of its own deletes nothing.
    b->sync();
    EXPECT_TRUE(b->repository.item(id).has_value());

    server->deleteZone();
    LogCapture log(lcSync());
    b->exchange->fetchAll();
    EXPECT_TRUE(b->repository.item(id).has_value());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().contains(u"made anew"_qs)) << log.messages().front().toStdString();
    // It goes to the new zone with whatever is made now.
    const auto after = b->repository.upsertByHash(textContent(u"after"_qs), std::nullopt, b->now());
    b->sync();
    a->sync();
    a->sync();
    EXPECT_TRUE(a->repository.item(after).has_value());
    EXPECT_TRUE(a->repository.item(id).has_value());
    EXPECT_TRUE(serverRecord(itemName(id)));
    EXPECT_TRUE(a->pending().isEmpty());
    EXPECT_TRUE(b->pending().isEmpty());
}

// ---------------------------------------------------------------- kept as written

TEST_F(SyncExchangeTest, TheSameTextCopiedOnTwoComputersStaysTwoItems)
{
    const auto onA = a->repository.upsertByHash(textContent(u"same"_qs), std::nullopt, a->now());
    const auto onB = b->repository.upsertByHash(textContent(u"same"_qs), std::nullopt, b->now());
    a->sync();
    b->sync();
    a->sync();
    EXPECT_NE(onA, onB);
    EXPECT_EQ(a->repository.recentItems(-1).size(), 2);
    EXPECT_EQ(b->repository.recentItems(-1).size(), 2);
    // A later copy touches one of the two.
    a->clock->advance(1min);
    const auto again = a->repository.upsertByHash(textContent(u"same"_qs), std::nullopt, a->now());
    EXPECT_TRUE(again == onA || again == onB);
    EXPECT_EQ(a->repository.recentItems(-1).size(), 2);
}

// ---------------------------------------------------------------- records no history could read

TEST_F(SyncExchangeTest, ARecordThatWouldNotReadAsARowIsRejectedAndALaterValidOneApplies)
{
    const auto id =
        a->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nvalid", 13)), std::nullopt, a->now());
    a->sync();
    const SyncRecord item = *serverRecord(itemName(id));
    const SyncRecord representation = *serverRecord(representationName(a->repository.representations(id).front()));
    const QString otherKey = u"7ba7b810-9dad-11d1-80b4-00c04fd430c8"_qs;

    struct Case {
        const char *rule;
        SyncRecord record;
        std::function<void(SyncRecord &)> spoil;
    };
    const auto set = [](const char *column, SyncValue value) {
        return [column, value](SyncRecord &record) { record.values.insert(QString::fromLatin1(column), value); };
    };
    const Case cases[] = {
        {"its name is not", item,
         [](SyncRecord &r) { r.name = r.name.toUpper().replace(u":CLIPBOARDITEMS"_qs, u":clipboardItems"_qs); }},
        {"its type is not", item, [](SyncRecord &r) { r.type = u"pinboards"_qs; }},
        {"no modification time", item, [](SyncRecord &r) { r.values.remove(u"quorin_userModificationTime"_qs); }},
        {"its id is not", item, set("id", SyncValue::text(otherKey))},
        {"the column kind", item, set("kind", SyncValue::text(u"snippet"_qs))},
        {"the column firstCopiedAt", item,
         set("firstCopiedAt", SyncValue::date(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)))},
        {"the column characterCount", item, set("characterCount", SyncValue::text(u"seven"_qs))},
        {"the required column contentHash", item, [](SyncRecord &r) { r.values.remove(u"contentHash"_qs); }},
        {"the column itemID", representation, set("itemID", SyncValue::text(id.rawIdentifier().toUpper()))},
        {"the required column data", representation,
         [](SyncRecord &r) {
             r.assets.remove(u"data"_qs);
             r.values.remove(u"data_hash"_qs);
         }},
        {"no 32-byte digest", representation, set("data_hash", SyncValue::bytes(QByteArray(31, 'x')))},
        {"larger than", representation, [](SyncRecord &r) { r.assets[u"data"_qs].size = maximumAssetSize + 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        auto reader = replica(5000ns);
        SyncRecord spoilt = c.record;
        spoilt.raiseRecordTime(a->clock->nanosecondsSinceEpoch() + 1'000'000'000);
        c.spoil(spoilt);
        server->changeAsAnotherDevice(spoilt);
        LogCapture log(lcSync());
        reader->exchange->fetchAll();
        const QStringList messages = log.messages();
        const auto rejection = std::find_if(messages.cbegin(), messages.cend(), [&](const QString &message) {
            return message.startsWith(u"Rejected the sync record "_qs + spoilt.name);
        });
        ASSERT_NE(rejection, messages.cend()) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(rejection->contains(QLatin1StringView(c.rule))) << rejection->toStdString();
        EXPECT_FALSE(rejection->contains(u"snippet"_qs));
        EXPECT_FALSE(reader->metadata(spoilt.name).has_value() && reader->metadata(spoilt.name)->changeTag);
        EXPECT_FALSE(reader->inspect([&](Connection &c) {
            return c.query(R"(SELECT 1 FROM "sync_parked" WHERE "name" = ?)", spoilt.name).next();
        }));
        EXPECT_NO_THROW(reader->repository.recentItems(-1)); // every read of the history still works
        // A later valid version applies.
        if (spoilt.name == c.record.name && spoilt.type == c.record.type) {
            if (c.record.type == u"itemRepresentations"_qs) {
                // The server dropped the asset no record referred to any more.
                MemoryRecordStore store(server);
                store.open();
                store.putAsset(c.record.assets[u"data"_qs].digest, a->repository.representations(id).front().data);
            }
            SyncRecord valid = c.record;
            valid.raiseRecordTime(a->clock->nanosecondsSinceEpoch() + 2'000'000'000);
            server->changeAsAnotherDevice(valid);
            reader->exchange->fetchAll();
            EXPECT_TRUE(reader->metadata(valid.name) && reader->metadata(valid.name)->changeTag);
        }
    }
}

TEST_F(SyncExchangeTest, ARecordThatCannotBeSentIsSetAsideAndTheRestGoesWhateverTheCaseOfTheIds)
{
    // A history written elsewhere: ids in upper case, which the history
    // reads as well as its own; and one item whose date does not read.
    auto history = AppDatabase::appDatabase(true);
    const auto upper = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    const QString item = upper(), representation = upper(), unreadable = upper();
    const QByteArray bytes("\x89PNG\r\n\x1a\nupper case", 18);
    history->write([&](Connection &c) {
        const QString date = SqlEncoding::dateText(a->now());
        for (const QString &id : {item, unreadable})
            c.execute(R"(INSERT INTO "clipboardItems" ("id", "contentHash", "kind", "firstCopiedAt", "lastCopiedAt")
VALUES (?, ?, 'image', ?, ?))",
                      id, id, id == item ? date : u"not a date"_qs, date);
        c.execute(R"(INSERT INTO "itemRepresentations" ("id", "itemID", "uti", "data") VALUES (?, ?, ?, ?))",
                  representation, item, QString(PasteboardTypeID::png), bytes);
    });
    auto c = std::make_unique<SyncReplica>(std::make_shared<MemoryRecordStore>(server), replicaClock(3000ns), history);
    c->connect();
    const auto id = *ID<ClipboardItem>::fromRawIdentifier(item);
    const auto later = c->repository.upsertByHash(textContent(u"queued after them"_qs), std::nullopt, c->now());
    LogCapture log(lcSync());
    c->sync();
    b->sync();
    ASSERT_EQ(b->repository.representations(id).size(), 1);
    EXPECT_EQ(b->repository.representations(id).front().data, bytes);
    EXPECT_TRUE(b->repository.item(later).has_value());
    // The unreadable item stays here, named in the log and counted.
    const QString unreadableName = itemName(*ID<ClipboardItem>::fromRawIdentifier(unreadable));
    EXPECT_FALSE(serverRecord(unreadableName).has_value());
    EXPECT_TRUE(c->pending().isEmpty());
    EXPECT_EQ(c->exchange->setAsideCount(), 1);
    const QStringList messages = log.messages();
    EXPECT_TRUE(std::any_of(messages.cbegin(), messages.cend(), [&](const QString &message) {
        return message.contains(unreadableName) && message.contains(u"cannot be sent"_qs);
    })) << messages.join(u'\n').toStdString();

    // Changes from elsewhere reach the rows by their ids in either case.
    b->repository.renameItem(id, u"renamed elsewhere"_qs);
    const Pinboard board = b->repository.createPinboard(u"Elsewhere"_qs, u"#FF3B30"_qs);
    b->repository.addToPinboard(id, board.id());
    b->sync();
    c->sync();
    const auto row = [&](const char *sql) {
        return c->inspect([&](Connection &connection) {
            return connection.query(sql, item).first([](const Row &r) { return r.text(0); }).value_or(u"none"_qs);
        });
    };
    EXPECT_EQ(row(R"(SELECT "name" FROM "clipboardItems" WHERE "id" = ?)"), u"renamed elsewhere"_qs);
    EXPECT_EQ(row(R"(SELECT CAST(count(*) AS TEXT) FROM "pinboardEntries" WHERE "itemID" = ?)"), u"1"_qs);
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "clipboardItems")"), 3);
    b->repository.deleteItem(id);
    b->sync();
    c->sync();
    EXPECT_EQ(row(R"(SELECT CAST(count(*) AS TEXT) FROM "clipboardItems" WHERE "id" = ?)"), u"0"_qs);
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "itemRepresentations")"), 1); // the later item's
    EXPECT_TRUE(c->pending().isEmpty());
    EXPECT_EQ(c->count(R"(SELECT count(*) FROM "sync_parked")"), 0);
}

TEST_F(SyncExchangeTest, CountingAndRetryingTheRecordsSetAsideReadsOnlyThem)
{
    // Every completed exchange counts them inside a write of the history, and
    // every start queues them again: neither may read the whole metadata.
    for (int i = 0; i < 3; ++i)
        a->repository.upsertByHash(textContent(QStringLiteral("item %1").arg(i)), std::nullopt, a->now());
    a->sync();
    a->inspect([](Connection &c) {
        c.execute(R"(UPDATE "sync_records" SET "setAside" = 1 WHERE rowid = (SELECT min(rowid) FROM "sync_records"))");
    });
    qint64 counted = -1;
    EXPECT_EQ(
        fullScansOf(*a->database, u"sync_records"_qs, [&] { counted = a->exchange->setAsideCount(); }).join(u'\n'),
        QString());
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(fullScansOf(*a->database, u"sync_records"_qs, [&] { a->exchange->retrySetAside(); }).join(u'\n'),
              QString());
    EXPECT_EQ(a->exchange->setAsideCount(), 0);
    EXPECT_EQ(a->pending().size(), 1);
}

// The bytes a page needs come many in one call, up to a page of bodies: 30
// texts in one, three texts of 7 MiB in two. An asset the server lost drops
// only the record that needs it; the other cards show whole.
TEST_F(SyncExchangeTest, APageFetchesItsBytesTogetherAndALostOneDropsOnlyItsRecord)
{
    const struct {
        const char *name;
        int texts;
        qsizetype size;
        int calls;
    } cases[] = {
        {"30 short texts", 30, 20, 1},
        {"three texts of 7 MiB", 3, 7 * 1024 * 1024, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        QList<ID<ClipboardItem>> ids;
        for (int i = 0; i < c.texts; ++i)
            ids.append(a->repository.upsertByHash(textContent(QString::number(i).leftJustified(c.size, u'x')),
                                                  std::nullopt, a->now()));
        a->sync();
        const ID<ClipboardItem> lost = ids.takeAt(1);
        server->eraseAsset(SyncRows::digest(a->repository.representations(lost).at(0).data));
        const int before = server->callCount(RecordStore::Operation::fetchAsset);
        LogCapture log(lcSync());
        b->sync();
        EXPECT_TRUE(log.messages().join(u'\n').contains(u"its asset is missing"_qs))
            << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(server->callCount(RecordStore::Operation::fetchAsset) - before, c.calls);
        EXPECT_FALSE(b->repository.item(lost).has_value());
        for (const ID<ClipboardItem> &id : std::as_const(ids))
            EXPECT_EQ(contentOf(*b, id), contentOf(*a, id));
    }
}

TEST(IncomingAssetFault, DownloadedBytesMustHaveTheirDigest)
{
    const QByteArray bytes("asset bytes");
    EXPECT_EQ(incomingAssetFault({SyncRows::digest(bytes), bytes.size()}, bytes), std::nullopt);
    EXPECT_TRUE(incomingAssetFault({SyncRows::digest(bytes), bytes.size()}, bytes + "x").has_value());
}

// ---------------------------------------------------------------- too large to send

TEST_F(SyncExchangeTest, AnItemTooLargeToSendStaysHereWithItsChildren)
{
    // A name is stored as given: one of this size makes a record no computer
    // could read back.
    LogCapture log(lcSync());
    const auto id = a->repository.upsertByHash(textContent(u"named at length"_qs), std::nullopt, a->now());
    a->repository.renameItem(id, QString(RecordCodec::maximumBodySize / 2 + 10, u'é'));
    const auto small = a->repository.upsertByHash(textContent(u"small"_qs), std::nullopt, a->now());
    a->sync();
    EXPECT_FALSE(serverRecord(itemName(id)).has_value());
    EXPECT_TRUE(serverRecord(itemName(small)).has_value());
    EXPECT_EQ(server->liveRecords().size(), 2); // the small item and its representation
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().contains(itemName(id)));
    EXPECT_FALSE(log.messages().front().contains(u"éé"_qs));

    // Named shortly, it goes, and its representation with it.
    a->repository.renameItem(id, u"short"_qs);
    a->sync();
    b->sync();
    EXPECT_EQ(b->repository.item(id)->name, u"short"_qs);
    EXPECT_EQ(b->repository.representations(id), a->repository.representations(id));
    EXPECT_TRUE(a->pending().isEmpty());
}

} // namespace
} // namespace quorin::testing
