#include "Sync/Exchange/SyncReplica.h"

#include "Core/Logging.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/RecordStoreError.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

// Computers that sync through one server, each with a key folder of its own,
// before and after their records are sealed.
class SyncEncryptionTest : public ::testing::Test {
protected:
    struct Computer {
        std::unique_ptr<SyncReplica> replica;
        QTemporaryDir keyFolder;
        std::shared_ptr<SyncKeyring> keyring =
            std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    };

    std::shared_ptr<RecordStore> plainStore() { return std::make_shared<MemoryRecordStore>(server); }

    std::shared_ptr<RecordStore> sealingStore(const Computer &computer)
    {
        return std::make_shared<EncryptedRecordStore>(std::make_unique<MemoryRecordStore>(server), computer.keyring,
                                                      PassphraseLimits{1, 8192});
    }

    // The computer's next start goes through `store`, as the next version of
    // Quorin, or a start after a reset, does.
    static void restartWith(Computer &computer, std::shared_ptr<RecordStore> store)
    {
        SyncReplica &replica = *computer.replica;
        replica.store->close();
        replica.exchange.reset();
        replica.store = std::move(store);
        replica.exchange = std::make_unique<SyncExchange>(replica.database, *replica.store);
        replica.connect();
    }

    std::optional<SyncRecord> serverItem(const Computer &computer, const QString &name)
    {
        auto store = sealingStore(computer);
        store->open();
        const QList<SyncRecord> found = store->fetchRecords({name});
        return found.isEmpty() ? std::nullopt : std::optional(found.front());
    }

    // A and B on a new server, with the passphrase "first", connected.
    void startSealing(Computer &a, Computer &b)
    {
        server = std::make_shared<MemoryRecordServer>();
        a.keyring->setPassphrase(QStringLiteral("first"), true);
        b.keyring->setPassphrase(QStringLiteral("first"), true);
        a.replica = std::make_unique<SyncReplica>(sealingStore(a), 1000ns);
        b.replica = std::make_unique<SyncReplica>(sealingStore(b), 2000ns);
        a.replica->connect();
        b.replica->connect();
    }

    // A and B share an item under the first key (or in the clear); B does
    // `beforeBSleeps` and sleeps while A does `whileBSleeps`; A moves to the
    // second key; B wakes an hour later and is given it; both sync until
    // quiet.
    void sleepThroughANewKey(bool reset,
                             const std::function<void(SyncReplica &, const ID<ClipboardItem> &)> &whileBSleeps,
                             const std::function<void(Computer &, Computer &, const ID<ClipboardItem> &)> &check,
                             const std::function<void(SyncReplica &, const ID<ClipboardItem> &)> &beforeBSleeps = {})
    {
        server = std::make_shared<MemoryRecordServer>();
        Computer a;
        Computer b;
        a.keyring->setPassphrase(QStringLiteral("first"), true);
        b.keyring->setPassphrase(QStringLiteral("first"), true);
        a.replica = std::make_unique<SyncReplica>(reset ? sealingStore(a) : plainStore(), 1000ns);
        b.replica = std::make_unique<SyncReplica>(reset ? sealingStore(b) : plainStore(), 2000ns);
        a.replica->connect();
        b.replica->connect();
        const auto id = a.replica->repository.upsertByHash(textContent(u"shared"_qs), std::nullopt, a.replica->now());
        a.replica->sync();
        b.replica->sync();
        ASSERT_TRUE(b.replica->repository.item(id));
        if (beforeBSleeps)
            beforeBSleeps(*b.replica, id);

        a.replica->clock->advance(1min);
        whileBSleeps(*a.replica, id);
        a.replica->sync();
        if (reset)
            a.keyring->requestReset(QStringLiteral("second"));
        else
            a.keyring->setPassphrase(QStringLiteral("second"), true);
        restartWith(a, sealingStore(a));
        a.replica->sync();

        b.replica->clock->advance(1h);
        b.keyring->setPassphrase(QStringLiteral("second"), true);
        restartWith(b, sealingStore(b));
        b.replica->sync();
        a.replica->sync();
        b.replica->sync();
        check(a, b, id);
        EXPECT_TRUE(a.replica->pending().isEmpty());
        EXPECT_TRUE(b.replica->pending().isEmpty());
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
};

// A computer that slept through another's edit or deletion, then starts with
// a new key (its first start of a sealing version, or after a reset
// elsewhere): its rows keep the times and versions they had, so the later
// edit wins on both, and the deletion stays.
TEST_F(SyncEncryptionTest, AnEditMadeWhileAnotherComputerSleptSurvivesANewKey)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "after a reset" : "after the first key");
        sleepThroughANewKey(
            reset, [](SyncReplica &a, const ID<ClipboardItem> &id) { a.repository.renameItem(id, u"from A"_qs); },
            [&](Computer &a, Computer &b, const ID<ClipboardItem> &id) {
                for (Computer *computer : {&a, &b}) {
                    const std::optional<ClipboardItem> item = computer->replica->repository.item(id);
                    ASSERT_TRUE(item);
                    EXPECT_EQ(item->name, u"from A"_qs);
                }
                const std::optional<SyncRecord> stored = serverItem(a, itemName(id));
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->value(u"name"_qs), SyncValue::text(u"from A"_qs));
            });
    }
}

TEST_F(SyncEncryptionTest, AnItemDeletedWhileAnotherComputerSleptStaysDeletedAfterANewKey)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "after a reset" : "after the first key");
        sleepThroughANewKey(
            reset, [](SyncReplica &a, const ID<ClipboardItem> &id) { a.repository.deleteItem(id); },
            [&](Computer &a, Computer &b, const ID<ClipboardItem> &id) {
                EXPECT_FALSE(a.replica->repository.item(id));
                EXPECT_FALSE(b.replica->repository.item(id));
                EXPECT_FALSE(serverItem(a, itemName(id)));
            });
    }
}

// B's history prunes an item the server keeps; A moves to a new key, which
// gives every server copy a new tag. The item stays pruned on B unless A
// really edited it after B pruned it: then it comes back, as it always did.
TEST_F(SyncEncryptionTest, APrunedItemStaysPrunedAfterANewKeyUnlessEditedElsewhere)
{
    for (const bool reset : {false, true}) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (reset ? "after a reset" : "after the first key") << (edited ? ", edited on A" : ""));
            sleepThroughANewKey(
                reset,
                [&](SyncReplica &a, const ID<ClipboardItem> &id) {
                    if (edited)
                        a.repository.renameItem(id, u"from A"_qs);
                },
                [&](Computer &, Computer &b, const ID<ClipboardItem> &id) {
                    const std::optional<ClipboardItem> item = b.replica->repository.item(id);
                    EXPECT_EQ(item.has_value(), edited);
                    if (edited && item) {
                        EXPECT_EQ(item->name, u"from A"_qs);
                    }
                },
                [](SyncReplica &b, const ID<ClipboardItem> &id) {
                    b.clock->advance(48h);
                    b.repository.prune(HistoryCapacity::day, b.now());
                    b.sync();
                    ASSERT_FALSE(b.repository.item(id));
                });
        }
    }
}

// The server puts back the key record from before a reset. A computer that
// moved to the new key and is then given the old passphrase refuses the old
// key rather than syncing under it; a reset sets the key up anew.
TEST_F(SyncEncryptionTest, AKeyRecordPutBackFromBeforeAResetIsRefused)
{
    Computer a;
    Computer b;
    startSealing(a, b);
    const auto id = a.replica->repository.upsertByHash(textContent(u"shared"_qs), std::nullopt, a.replica->now());
    a.replica->sync();
    b.replica->sync();
    const SyncRecord oldKeyRecord = [&] {
        MemoryRecordStore plain(server);
        plain.open();
        return plain.fetchRecords({EncryptedRecordStore::keyRecordName}).value(0);
    }();

    a.keyring->requestReset(QStringLiteral("second"));
    restartWith(a, sealingStore(a));
    a.replica->sync();
    b.keyring->setPassphrase(QStringLiteral("second"), true);
    restartWith(b, sealingStore(b));
    b.replica->sync();
    ASSERT_TRUE(b.replica->repository.item(id));

    SyncRecord rolledBack = oldKeyRecord;
    rolledBack.changeTag.reset();
    server->changeAsAnotherDevice(rolledBack);
    b.keyring->setPassphrase(QStringLiteral("first"), true);
    try {
        restartWith(b, sealingStore(b));
        ADD_FAILURE() << "synced under a key this computer had replaced";
    } catch (const RecordStoreError &error) {
        EXPECT_EQ(error.kind(), RecordStoreError::Kind::refused);
        EXPECT_TRUE(error.message().contains(QStringLiteral("replaced"))) << qPrintable(error.message());
    }
    EXPECT_TRUE(b.replica->pending().isEmpty()) << "nothing queued to go under the old key";

    b.keyring->requestReset(QStringLiteral("third"));
    restartWith(b, sealingStore(b));
    b.replica->sync();
    EXPECT_TRUE(b.replica->repository.item(id));
}

// Whoever runs the server marks an image item, its representation, its
// pinboard entry and the pinboard deleted (changing nothing else), or
// removes them. No computer takes that for a deletion: the item keeps its
// bytes and its pin on both, each marked record is skipped and counted; an
// edit of the item makes it again on the server.
TEST_F(SyncEncryptionTest, RecordsMarkedDeletedOrRemovedOnTheServerStayOnEveryComputer)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "marked deleted");
        Computer a;
        Computer b;
        startSealing(a, b);
        const QByteArray bytes("\x89PNG\r\n\x1a\nimage", 13);
        const auto id = a.replica->repository.upsertByHash(imageContent(bytes), std::nullopt, a.replica->now());
        const Pinboard board = a.replica->repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
        a.replica->repository.addToPinboard(id, board.id());
        a.replica->sync();
        b.replica->sync();
        ASSERT_EQ(b.replica->repository.items(board.id()).size(), 1);

        QStringList names;
        for (const SyncRecord &record : server->liveRecords()) {
            if (record.name != EncryptedRecordStore::keyRecordName)
                names << record.name;
        }
        ASSERT_EQ(names.size(), 4);
        for (const QString &name : std::as_const(names)) {
            if (removed)
                server->eraseRecord(name);
            else
                server->forgeDeletion(name);
        }
        a.replica->sync();
        b.replica->sync();
        for (Computer *computer : {&a, &b}) {
            SyncReplica &replica = *computer->replica;
            ASSERT_TRUE(replica.repository.item(id));
            EXPECT_EQ(replica.repository.items(board.id()).size(), 1);
            const std::optional<ByteSource> source =
                replica.repository.representationBytes(id, QString(PasteboardTypeID::png));
            ASSERT_TRUE(source);
            EXPECT_EQ(source->readAll(), bytes);
            EXPECT_EQ(computer->keyring->skippedCount(), removed ? 0 : 4);
        }

        // The next edit sends the item again, and the other computer has it.
        a.replica->repository.renameItem(id, u"renamed"_qs);
        a.replica->sync();
        b.replica->sync();
        EXPECT_EQ(b.replica->repository.item(id)->name, u"renamed"_qs);
        EXPECT_TRUE(serverItem(a, itemName(id)));
        EXPECT_TRUE(a.replica->pending().isEmpty());
    }
}

// Whoever runs the server answers a save of an item "unknown item" without a
// deletion to show, once more when the item is sent again without a tag, or
// to every save of it for as long as sync runs. That is no deletion: the
// record is counted, logged and set aside until the next start, and the card
// keeps its content on both computers; the copies queued behind it go on,
// the rest of its call included. A server that stops lying gets the edit at
// the next start.
TEST_F(SyncEncryptionTest, AServerThatKeepsAnsweringUnknownItemDeletesNothing)
{
    // Answers the saves of one record "unknown item", with no tombstone, the
    // next `lies` times (-1: always).
    class ForgettingStore : public MemoryRecordStore {
    public:
        using MemoryRecordStore::MemoryRecordStore;
        QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override
        {
            QList<SyncRecord> passed;
            for (const SyncRecord &save : saves) {
                if (save.name != forgotten || lies == 0)
                    passed.append(save);
            }
            const QList<ModifyResult> stored = MemoryRecordStore::modify(passed, deletions);
            QList<ModifyResult> results;
            qsizetype next = 0;
            for (const SyncRecord &save : saves) {
                if (save.name == forgotten && lies != 0) {
                    ModifyResult unknown;
                    unknown.name = save.name;
                    unknown.status = ModifyResult::Status::unknownItem;
                    results.append(unknown);
                    ++told;
                } else {
                    results.append(stored.value(next++));
                }
            }
            if (std::any_of(saves.cbegin(), saves.cend(), [&](const SyncRecord &s) { return s.name == forgotten; })
                && lies > 0)
                --lies;
            return results + stored.mid(next);
        }
        QString forgotten;
        int lies = 0;
        int told = 0;
    };

    for (const int lies : {2, -1}) {
        SCOPED_TRACE(lies < 0 ? "for as long as sync runs" : "told twice");
        Computer a;
        Computer b;
        startSealing(a, b);
        auto inner = std::make_unique<ForgettingStore>(server);
        ForgettingStore &forgetting = *inner;
        restartWith(a, std::make_shared<EncryptedRecordStore>(std::move(inner), a.keyring, PassphraseLimits{1, 8192}));
        const QByteArray bytes("\x89PNG\r\n\x1a\nkept whole", 18);
        const auto id = a.replica->repository.upsertByHash(imageContent(bytes), std::nullopt, a.replica->now());
        a.replica->sync();
        b.replica->sync();
        ASSERT_TRUE(b.replica->repository.item(id));
        const std::optional<QString> firstName = b.replica->repository.item(id)->name;

        forgetting.forgotten = itemName(id);
        forgetting.lies = lies;
        a.replica->clock->advance(1min);
        a.replica->repository.renameItem(id, u"renamed"_qs);
        // Queued behind the rename: more copies than one call takes.
        constexpr int copies = 120;
        for (int i = 0; i < copies; ++i)
            a.replica->repository.upsertByHash(textContent(QStringLiteral("copied after %1").arg(i)), std::nullopt,
                                               a.replica->now());
        LogCapture log(lcSync());
        EXPECT_NO_THROW(a.replica->sync());
        b.replica->sync();
        EXPECT_EQ(forgetting.told, 2) << "the save was sent again without a tag";
        EXPECT_EQ(a.keyring->skippedCount(), 1);
        EXPECT_EQ(a.replica->exchange->setAsideCount(), 1);
        EXPECT_TRUE(a.replica->pending().isEmpty());
        EXPECT_TRUE(log.messages().join(u'\n').contains(itemName(id))) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(b.replica->repository.recentItems(-1).size(), copies + 1);
        for (Computer *computer : {&a, &b}) {
            SCOPED_TRACE(computer == &a ? "the computer that renamed" : "the other computer");
            SyncReplica &replica = *computer->replica;
            ASSERT_TRUE(replica.repository.item(id));
            ASSERT_EQ(replica.repository.representations(id).size(), 1);
            EXPECT_EQ(replica.repository.representations(id).front().data, bytes);
        }

        // The next start sends it again.
        a.replica->exchange->retrySetAside();
        EXPECT_NO_THROW(a.replica->sync());
        b.replica->sync();
        EXPECT_EQ(b.replica->repository.item(id)->name, lies < 0 ? firstName : std::optional(u"renamed"_qs));
        EXPECT_EQ(a.replica->exchange->setAsideCount(), lies < 0 ? 1 : 0);
        EXPECT_TRUE(a.replica->pending().isEmpty());
        EXPECT_EQ(a.replica->repository.item(id)->name, u"renamed"_qs);
    }
}

// Values sealed by the first version that sealed records are bound to their
// record's type and name only. Such a value stays readable where it was
// sealed, also on a computer that meets it for the first time; moved by the
// server under another item it opens nowhere; and the next write of the
// record seals it in the current form.
TEST_F(SyncEncryptionTest, AValueOfTheFirstSealedFormOpensOnlyWhereItWasSealed)
{
    Computer a;
    Computer b;
    startSealing(a, b);
    const QByteArray bytes("\x89PNG\r\n\x1a\nfirst form", 18);
    const auto image = a.replica->repository.upsertByHash(imageContent(bytes), std::nullopt, a.replica->now());
    const auto other = a.replica->repository.upsertByHash(textContent(u"other"_qs), std::nullopt, a.replica->now());
    a.replica->sync();
    const QString representation = SyncRecord::recordName(
        a.replica->repository.representations(image).front().id().rawIdentifier(), u"itemRepresentations"_qs);

    // The server's copies of the image and its representation, as the first
    // sealing version left them.
    const auto firstForm = [&](const QString &name) {
        const std::optional<SyncRecord> plain = serverItem(a, name);
        EXPECT_TRUE(plain);
        SyncRecord sealed;
        for (const SyncRecord &stored : server->liveRecords()) {
            if (stored.name == name)
                sealed = stored; // its identity and sealed assets
        }
        sealed.values = {{EncryptedRecordStore::sealedKey,
                          SyncValue::bytes(a.keyring->storedKey()->seal(
                              RecordCodec::encodeBody(*plain), plain->type.toUtf8() + '\0' + plain->name.toUtf8()))}};
        return sealed;
    };
    SyncRecord sealedRepresentation = firstForm(representation);
    const SyncRecord sealedImage = firstForm(itemName(image));
    server->changeAsAnotherDevice(sealedImage);
    server->changeAsAnotherDevice(sealedRepresentation);
    b.replica->sync();
    for (Computer *computer : {&a, &b}) {
        SCOPED_TRACE(computer == &a ? "the computer that sealed it" : "a computer that meets it first");
        ASSERT_EQ(computer->replica->repository.representations(image).size(), 1);
        EXPECT_EQ(computer->replica->repository.representations(image).front().data, bytes);
        EXPECT_EQ(computer->keyring->skippedCount(), 0);
    }

    // Moved under the other item: skipped and counted; both cards stay as
    // they were.
    sealedRepresentation.parentName = itemName(other);
    sealedRepresentation.changeTag.reset();
    server->changeAsAnotherDevice(sealedRepresentation);
    Computer c;
    c.keyring->setPassphrase(QStringLiteral("first"), true);
    c.replica = std::make_unique<SyncReplica>(sealingStore(c), 3000ns);
    c.replica->connect();
    for (Computer *computer : {&a, &b, &c}) {
        computer->replica->sync();
        EXPECT_EQ(computer->keyring->skippedCount(), 1);
        EXPECT_EQ(computer->replica->repository.representations(other).size(), 1);
    }
    for (Computer *computer : {&a, &b}) {
        ASSERT_EQ(computer->replica->repository.representations(image).size(), 1);
        EXPECT_EQ(computer->replica->repository.representations(image).front().data, bytes);
    }

    // Renamed here: sealed anew in the current form, bound to its place.
    a.replica->clock->advance(1min);
    a.replica->repository.renameItem(image, u"renamed"_qs);
    a.replica->sync();
    const SyncRecord stored = [&] {
        for (const SyncRecord &record : server->liveRecords()) {
            if (record.name == itemName(image))
                return record;
        }
        return SyncRecord{};
    }();
    EXPECT_NE(stored.value(EncryptedRecordStore::sealedKey), sealedImage.value(EncryptedRecordStore::sealedKey));
    EXPECT_EQ(stored.value(EncryptedRecordStore::sealedKey)->toBytes()->front(), char(2));
    b.replica->sync();
    EXPECT_EQ(b.replica->repository.item(image)->name, u"renamed"_qs);
}

// The zone given a new epoch, or dropped and made again (a restore, an
// administrator's mistake): every computer keeps its history, pinned items
// included, and the zone is filled again from it.
TEST_F(SyncEncryptionTest, AZoneMadeAnewKeepsEveryHistoryAndIsFilledFromIt)
{
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped and made again" : "a new epoch");
        Computer a;
        Computer b;
        startSealing(a, b);
        const auto loose = a.replica->repository.upsertByHash(textContent(u"loose"_qs), std::nullopt, a.replica->now());
        const auto pinned =
            a.replica->repository.upsertByHash(textContent(u"pinned"_qs), std::nullopt, a.replica->now());
        const Pinboard board = a.replica->repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
        a.replica->repository.addToPinboard(pinned, board.id());
        a.replica->sync();
        b.replica->sync();
        ASSERT_EQ(b.replica->repository.items(board.id()).size(), 1);

        if (dropped)
            server->deleteZone();
        else
            server->renewZoneEpoch();
        b.replica->clock->advance(1min);
        b.replica->repository.renameItem(loose, u"renamed on B"_qs);
        for (int round = 0; round < 2; ++round) {
            a.replica->sync();
            b.replica->sync();
        }
        a.replica->sync();
        for (Computer *computer : {&a, &b}) {
            SyncReplica &replica = *computer->replica;
            ASSERT_TRUE(replica.repository.item(loose));
            EXPECT_EQ(replica.repository.item(loose)->name, u"renamed on B"_qs);
            EXPECT_EQ(replica.repository.items(board.id()).size(), 1);
            EXPECT_TRUE(replica.pending().isEmpty());
        }
        EXPECT_TRUE(serverItem(a, itemName(pinned)));
        EXPECT_EQ(serverItem(b, itemName(loose))->value(u"name"_qs), SyncValue::text(u"renamed on B"_qs));
    }
}

// A prunes a text and an image item that B keeps; then the zone is made
// anew, which B fills again from its history. The items stay pruned on A,
// image and all, unless B really edited them after the zone event: then they
// come back whole, as after a new key.
TEST_F(SyncEncryptionTest, AZoneMadeAnewKeepsWhatAComputerPrunedPrunedUnlessEditedElsewhere)
{
    for (const bool dropped : {false, true}) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (dropped ? "dropped and made again" : "a new epoch") << (edited ? ", edited on B" : ""));
            Computer a;
            Computer b;
            startSealing(a, b);
            const QByteArray bytes("\x89PNG\r\n\x1a\npruned on A", 19);
            const auto image = a.replica->repository.upsertByHash(imageContent(bytes), std::nullopt, a.replica->now());
            const auto text =
                a.replica->repository.upsertByHash(textContent(u"pruned text"_qs), std::nullopt, a.replica->now());
            a.replica->sync();
            b.replica->sync();
            a.replica->clock->advance(48h);
            ASSERT_EQ(a.replica->repository.prune(HistoryCapacity::day, a.replica->now()), 2);
            a.replica->sync();

            if (dropped)
                server->deleteZone();
            else
                server->renewZoneEpoch();
            if (edited) {
                b.replica->clock->advance(72h);
                b.replica->repository.renameItem(image, u"image from B"_qs);
                b.replica->repository.renameItem(text, u"text from B"_qs);
            }
            for (int round = 0; round < 2; ++round) {
                b.replica->sync();
                a.replica->sync();
            }
            for (const auto &id : {image, text}) {
                ASSERT_TRUE(b.replica->repository.item(id));
                EXPECT_TRUE(serverItem(b, itemName(id)));
                EXPECT_EQ(a.replica->repository.item(id).has_value(), edited);
            }
            if (edited) {
                EXPECT_EQ(a.replica->repository.item(image)->name, u"image from B"_qs);
                const std::optional<ByteSource> source =
                    a.replica->repository.representationBytes(image, QString(PasteboardTypeID::png));
                ASSERT_TRUE(source);
                EXPECT_EQ(source->readAll(), bytes);
            }
            EXPECT_TRUE(a.replica->pending().isEmpty());
            EXPECT_TRUE(b.replica->pending().isEmpty());
        }
    }
}

// The number of lines in `log` that tell of a server gone back.
qsizetype wentBackLines(const LogCapture &log)
{
    const QStringList messages = log.messages();
    return std::count_if(messages.cbegin(), messages.cend(),
                         [](const QString &message) { return message.contains(u"earlier state"_qs); });
}

// The server's zone is put back from a backup taken before B's copies and
// A's; B then copies on (once, or enough to climb past the tag A fetched
// to) before A fetches. Every copy made on either computer, before and
// after, reaches the other and a computer that joins afterwards, and each
// computer says once what happened.
TEST_F(SyncEncryptionTest, AServerPutBackFromABackupIsSeenAndEveryCopyReachesEveryComputer)
{
    for (const int copiesAfter : {1, 12}) {
        SCOPED_TRACE(::testing::Message() << copiesAfter << " copies on B after the restore");
        Computer a;
        Computer b;
        startSealing(a, b);
        QStringList onA{u"A before the backup"_qs};
        QStringList onB;
        a.replica->repository.upsertByHash(textContent(onA.back()), std::nullopt, a.replica->now());
        a.replica->sync();
        b.replica->sync();
        const MemoryRecordServer::Backup backup = server->backUp();

        for (int i = 0; i < 3; ++i) {
            onB << u"B after the backup %1"_qs.arg(i);
            b.replica->repository.upsertByHash(textContent(onB.back()), std::nullopt, b.replica->now());
        }
        b.replica->sync();
        a.replica->sync();
        onA << u"A after the backup"_qs;
        a.replica->repository.upsertByHash(imageContent(QByteArray("\x89PNG\r\n\x1a\nA after", 15)), std::nullopt,
                                           a.replica->now());
        a.replica->repository.upsertByHash(textContent(onA.back()), std::nullopt, a.replica->now());
        a.replica->sync();
        b.replica->sync();

        LogCapture log(lcSync());
        server->restore(backup);
        for (int i = 0; i < copiesAfter; ++i) {
            onB << u"B after the restore %1"_qs.arg(i);
            b.replica->clock->advance(1s);
            b.replica->repository.upsertByHash(textContent(onB.back()), std::nullopt, b.replica->now());
            b.replica->sync();
        }
        onA << u"A after the restore"_qs;
        a.replica->repository.upsertByHash(textContent(onA.back()), std::nullopt, a.replica->now());
        for (int round = 0; round < 2; ++round) {
            a.replica->sync();
            b.replica->sync();
        }
        EXPECT_EQ(wentBackLines(log), 2) << log.messages().join(u'\n').toStdString();

        Computer c;
        c.keyring->setPassphrase(QStringLiteral("first"), true);
        c.replica = std::make_unique<SyncReplica>(sealingStore(c), 3000ns);
        c.replica->connect();
        c.replica->sync();
        const QStringList every = QStringList(onA) + onB;
        for (Computer *computer : {&a, &b, &c}) {
            const QStringList held = texts(computer->replica->repository.recentItems(-1));
            for (const QString &text : every)
                EXPECT_TRUE(held.contains(text)) << text.toStdString();
            EXPECT_EQ(held.size(), every.size() + 1) << "and the image";
            EXPECT_TRUE(computer->replica->pending().isEmpty());
        }
    }
}

// Between the backup and the restore one computer only deletes (a card, a
// copy it made and deleted since, or everything), the other only copies, or
// both: every tag taken since may be one both computers fetched past, and
// none is left on the server. Each computer sees the restore all the same
// and says so once; every copy made afterwards on either computer reaches
// the other and a computer that joins later.
TEST_F(SyncEncryptionTest, AServerPutBackIsSeenWhateverChangedSinceTheBackup)
{
    using Between =
        std::function<void(Computer & a, Computer & b, const QList<ID<ClipboardItem>> &before, QStringList &live)>;
    const auto copy = [](Computer &computer, const QString &text, QStringList *live = nullptr) {
        computer.replica->clock->advance(1s);
        if (live)
            *live << text;
        return computer.replica->repository.upsertByHash(textContent(text), std::nullopt, computer.replica->now());
    };
    const auto deleteCard = [](Computer &computer, const ID<ClipboardItem> &id, QStringList &live) {
        live.removeAll(texts({*computer.replica->repository.item(id)}).front());
        computer.replica->repository.deleteItem(id);
    };
    const auto copyAndDelete = [&](Computer &computer) {
        const auto made = copy(computer, u"made and deleted"_qs);
        computer.replica->sync();
        computer.replica->repository.deleteItem(made);
    };
    const QList<std::pair<const char *, Between>> cases{
        {"a card deleted on A, and one copied and deleted",
         [&](Computer &a, Computer &, const QList<ID<ClipboardItem>> &before, QStringList &live) {
             deleteCard(a, before[0], live);
             copyAndDelete(a);
         }},
        {"a card deleted on B, and one copied and deleted",
         [&](Computer &, Computer &b, const QList<ID<ClipboardItem>> &before, QStringList &live) {
             deleteCard(b, before[1], live);
             copyAndDelete(b);
         }},
        {"a clear on A",
         [&](Computer &a, Computer &, const QList<ID<ClipboardItem>> &, QStringList &live) {
             a.replica->repository.clearHistory(false);
             live.clear();
         }},
        {"copies on B",
         [&](Computer &, Computer &b, const QList<ID<ClipboardItem>> &, QStringList &live) {
             for (int i = 0; i < 3; ++i)
                 copy(b, u"B between the backup and the restore %1"_qs.arg(i), &live);
         }},
        {"a copy on A and a card deleted on B",
         [&](Computer &a, Computer &b, const QList<ID<ClipboardItem>> &before, QStringList &live) {
             copy(a, u"A between the backup and the restore"_qs, &live);
             deleteCard(b, before[2], live);
         }},
    };
    for (const auto &[name, between] : cases) {
        SCOPED_TRACE(name);
        Computer a;
        Computer b;
        startSealing(a, b);
        QStringList live;
        QList<ID<ClipboardItem>> before;
        for (int i = 0; i < 4; ++i)
            before << copy(a, u"before the backup %1"_qs.arg(i), &live);
        a.replica->sync();
        b.replica->sync();
        const MemoryRecordServer::Backup backup = server->backUp();

        between(a, b, before, live);
        for (Computer *computer : {&a, &b, &a, &b})
            computer->replica->sync();

        LogCapture log(lcSync());
        server->restore(backup);
        copy(b, u"B after the restore"_qs, &live);
        b.replica->sync();
        copy(a, u"A after the restore"_qs, &live);
        for (int round = 0; round < 2; ++round) {
            a.replica->sync();
            b.replica->sync();
        }
        EXPECT_EQ(wentBackLines(log), 2) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(a.replica->exchange->serverWentBackCount(), 1);
        EXPECT_EQ(b.replica->exchange->serverWentBackCount(), 1);

        Computer c;
        c.keyring->setPassphrase(QStringLiteral("first"), true);
        c.replica = std::make_unique<SyncReplica>(sealingStore(c), 3000ns);
        c.replica->connect();
        c.replica->sync();
        QStringList onA = texts(a.replica->repository.recentItems(-1));
        onA.sort();
        for (Computer *computer : {&a, &b, &c}) {
            QStringList held = texts(computer->replica->repository.recentItems(-1));
            for (const QString &text : std::as_const(live))
                EXPECT_TRUE(held.contains(text)) << text.toStdString();
            held.sort();
            EXPECT_EQ(held.join(u", "), onA.join(u", "));
            EXPECT_TRUE(computer->replica->pending().isEmpty());
        }
    }
}

// After the restore, the computer that made a record after the backup edits
// it (a second copy of the same text): sent again, the record takes the
// tags it had before the restore, under its name. A computer that slept
// through the restore and one online throughout have seen those tags: each
// tells the edit from what it saw there, and every computer ends with it,
// in the clear as sealed.
TEST_F(SyncEncryptionTest, ARecordMadeAfterTheBackupAndEditedAfterTheRestoreReachesEveryComputer)
{
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "in the clear");
        server = std::make_shared<MemoryRecordServer>();
        std::array<Computer, 3> computers;
        auto &[a, b, c] = computers;
        for (qsizetype i = 0; i < 3; ++i) {
            Computer &computer = computers[i];
            computer.keyring->setPassphrase(QStringLiteral("first"), true);
            computer.replica = std::make_unique<SyncReplica>(sealed ? sealingStore(computer) : plainStore(),
                                                             std::chrono::nanoseconds(1000 * (i + 1)));
            computer.replica->connect();
        }
        a.replica->repository.upsertByHash(textContent(u"before the backup"_qs), std::nullopt, a.replica->now());
        for (Computer &computer : computers)
            computer.replica->sync();
        const MemoryRecordServer::Backup backup = server->backUp();
        a.replica->clock->advance(1min);
        const auto made = a.replica->repository.upsertByHash(textContent(u"RA-10"_qs), std::nullopt, a.replica->now());
        for (Computer &computer : computers)
            computer.replica->sync();
        ASSERT_TRUE(b.replica->repository.item(made));

        server->restore(backup);
        a.replica->clock->advance(1min);
        a.replica->repository.upsertByHash(textContent(u"RA-10"_qs), std::nullopt, a.replica->now());
        ASSERT_EQ(a.replica->repository.item(made)->copyCount, 2);
        a.replica->sync();
        c.replica->sync();
        b.replica->sync();
        for (Computer &computer : computers)
            computer.replica->sync();
        for (Computer &computer : computers) {
            const std::optional<ClipboardItem> item = computer.replica->repository.item(made);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->copyCount, 2);
            EXPECT_EQ(item->lastCopiedAt, a.replica->repository.item(made)->lastCopiedAt);
            EXPECT_TRUE(computer.replica->pending().isEmpty());
        }
    }
}

// Edits, deletions, pins and prunes move records to later tags, on the other
// computer before this one fetches, and on this one before it sends: none is
// taken for a server that went back.
TEST_F(SyncEncryptionTest, EditsDeletionsAndPrunesOnEitherComputerAreNotTakenForAServerThatWentBack)
{
    Computer a;
    Computer b;
    startSealing(a, b);
    QList<ID<ClipboardItem>> items;
    for (int i = 0; i < 6; ++i)
        items << b.replica->repository.upsertByHash(textContent(u"text %1"_qs.arg(i)), std::nullopt, b.replica->now());
    const Pinboard board = b.replica->repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    b.replica->repository.addToPinboard(items[0], board.id());
    b.replica->sync();
    a.replica->sync();

    LogCapture log(lcSync());
    b.replica->clock->advance(1min);
    b.replica->repository.renameItem(items[0], u"renamed on B"_qs);
    b.replica->repository.removeFromPinboard(items[0], board.id());
    b.replica->repository.deleteItem(items[1]);
    b.replica->repository.touch(items[2], b.replica->now());
    b.replica->sync();
    a.replica->clock->advance(48h);
    a.replica->repository.touch(items[3], a.replica->now());
    a.replica->repository.deleteItem(items[4]);
    a.replica->repository.renameItem(items[5], u"renamed on A"_qs);
    EXPECT_EQ(a.replica->repository.prune(HistoryCapacity::day, a.replica->now()), 3);
    for (int round = 0; round < 2; ++round) {
        a.replica->sync();
        b.replica->sync();
    }
    EXPECT_EQ(wentBackLines(log), 0) << log.messages().join(u'\n').toStdString();
    EXPECT_EQ(b.replica->repository.item(items[3])->lastCopiedAt, a.replica->repository.item(items[3])->lastCopiedAt);
    EXPECT_FALSE(b.replica->repository.item(items[1]));
    EXPECT_FALSE(b.replica->repository.item(items[4]));
    EXPECT_EQ(b.replica->repository.item(items[5])->name, u"renamed on A"_qs);
    EXPECT_EQ(a.replica->repository.item(items[0])->name, u"renamed on B"_qs);
    EXPECT_TRUE(b.replica->repository.items(board.id()).isEmpty());
    EXPECT_TRUE(a.replica->pending().isEmpty());
    EXPECT_TRUE(b.replica->pending().isEmpty());
}

} // namespace
} // namespace quorin::testing
