#include "Sync/Sealing/EncryptedRecordStore.h"

#include "Sync/Records/RecordCodec.h"
#include "Sync/Sealing/RecordSealer.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/MemoryRecordStore.h"
#include "Sync/Stores/RecordStoreContract.h"

#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <thread>

namespace quorin::testing {
namespace {

using Kind = RecordStoreError::Kind;

// The least work Argon2id allows: the tests derive many keys.
constexpr PassphraseLimits fastLimits{1, 8192};

std::shared_ptr<SyncKeyring> keyringIn(const QTemporaryDir &folder, const QString &passphrase = {})
{
    auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(folder.filePath(QStringLiteral("sync-key"))));
    keyring->setPassphrase(passphrase, true);
    return keyring;
}

std::unique_ptr<EncryptedRecordStore> encryptedStore(const std::shared_ptr<MemoryRecordServer> &server,
                                                     std::shared_ptr<SyncKeyring> keyring)
{
    return std::make_unique<EncryptedRecordStore>(std::make_unique<MemoryRecordStore>(server), std::move(keyring),
                                                  fastLimits);
}

// Every store of the contract is a computer with the same passphrase.
struct EncryptedMemoryHarness {
    static constexpr bool remakesRecordsGoneWithoutADeletion = true;

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    QTemporaryDir folder;
    std::shared_ptr<SyncKeyring> keyring = keyringIn(folder, QStringLiteral("correct horse"));

    void setUp() {}
    std::unique_ptr<RecordStore> makeStore() { return encryptedStore(server, keyring); }
    void deleteZone() { server->deleteZone(); }
    void blockModify() { server->holdNextCall(RecordStore::Operation::modify); }
    void waitUntilModifyBlocked() { server->waitUntilHeld(); }
    void unblockModify() { server->release(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Encrypted, RecordStoreContract, ::testing::Types<EncryptedMemoryHarness>);

// ---------------------------------------------------------------- the store

class EncryptedRecordStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<EncryptedRecordStore> openComputer(const std::shared_ptr<SyncKeyring> &keyring)
    {
        auto store = encryptedStore(server, keyring);
        store->open();
        store->ensureZone();
        return store;
    }

    std::optional<RecordStoreError> failureOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const RecordStoreError &error) {
            return error;
        }
        return std::nullopt;
    }

    // The server's rows as they are stored, read without a key.
    QList<SyncRecord> serverRecords()
    {
        MemoryRecordStore plain(server);
        plain.open();
        return plain.fetchChanges({}, 1000).records;
    }

    bool plainHasAsset(const QByteArray &digest)
    {
        MemoryRecordStore plain(server);
        plain.open();
        return plain.hasAsset(digest);
    }

    std::optional<SyncRecord> serverRecord(const QString &name)
    {
        for (const SyncRecord &record : serverRecords()) {
            if (record.name == name)
                return record;
        }
        return std::nullopt;
    }

    static SyncRecord representation(const QByteArray &bytes)
    {
        SyncRecord record = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("png"));
        record.assets.insert(QStringLiteral("data"), {digestOf(bytes), bytes.size()});
        record.values.insert(SyncRecord::digestKey(u"data"), SyncValue::bytes(digestOf(bytes)));
        return record;
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir third;
};

TEST_F(EncryptedRecordStoreTest, TheServerHoldsNoValueDigestTimeOrAssetBytesInTheClear)
{
    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    const QByteArray image("\x89PNG the image's own bytes", 26);
    SyncRecord item = itemRecord(QStringLiteral("the copied text"));
    item.raiseRecordTime(1'765'000'000'123'456'789);
    SyncRecord picture = representation(image);
    a->putAsset(digestOf(image), image);
    const QList<ModifyResult> saved = a->modify({item, picture}, {});
    ASSERT_EQ(saved.size(), 2);
    item.changeTag = savedTag(saved[0]);
    picture.changeTag = savedTag(saved[1]);

    for (const SyncRecord &stored : serverRecords()) {
        const QByteArray body = RecordStore::storedBody(stored);
        EXPECT_FALSE(body.contains("the copied text")) << stored.name.toStdString();
        EXPECT_FALSE(body.contains(digestOf(image))) << stored.name.toStdString();
        EXPECT_FALSE(body.contains(RecordCodec::encodeBody(item).sliced(40, 8)));
        EXPECT_FALSE(stored.value(SyncRecord::columnTimeKey(u"title")).has_value());
        EXPECT_FALSE(stored.value(QString::fromLatin1(SyncConstants::recordTimeKey)).has_value());
    }
    EXPECT_FALSE(plainHasAsset(digestOf(image)));
    for (const SyncRecord &stored : serverRecords()) {
        for (const AssetReference &asset : stored.assets) {
            MemoryRecordStore plain(server);
            plain.open();
            const FetchedAsset bytes = plain.fetchAsset(asset.digest, asset.size);
            ASSERT_EQ(bytes.status, FetchedAsset::Status::found);
            EXPECT_FALSE(bytes.bytes.contains("the image's own bytes"));
        }
    }

    // Another computer with the passphrase reads both back whole.
    const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
    const ZoneChanges changes = b->fetchChanges({}, 10);
    EXPECT_EQ(changes.records, (QList<SyncRecord>{item, picture}));
    EXPECT_EQ(b->fetchAsset(digestOf(image), image.size()).bytes, image);
    EXPECT_EQ(b->accountID(), a->accountID());
}

// A long session keeps what its recent calls learnt of the sealed assets, not
// every asset it ever put or opened; a call still finds all of its own,
// however many, and an asset forgotten is put again when a save needs it.
TEST_F(EncryptedRecordStoreTest, ASessionKeepsTheSealedAssetsOfItsRecentCallsOnly)
{
    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    constexpr qsizetype oneCall = RecordSealer::keptAssets * 3 / 2;
    constexpr qsizetype batch = 1000;
    QList<SyncRecord> records;
    QList<QByteArray> bytes;
    const auto send = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            a->putAsset(digestOf(bytes[i]), bytes[i]);
        const QList<ModifyResult> saved = a->modify(records.mid(from, count), {});
        ASSERT_EQ(saved.size(), count);
        for (qsizetype i = 0; i < count; ++i) {
            ASSERT_EQ(saved[i].status, ModifyResult::Status::saved) << i;
            records[from + i].changeTag = saved[i].changeTag;
        }
    };
    for (qsizetype i = 0; i < oneCall + 15 * batch; ++i) {
        bytes.append("file:///f/" + QByteArray::number(i));
        records.append(representation(bytes.last()));
    }
    // One call's puts, more than a session keeps, all go in its modify.
    send(0, oneCall);
    for (qsizetype from = oneCall; from < records.size(); from += batch)
        send(from, batch);
    EXPECT_FALSE(a->hasAsset(digestOf(bytes.first())));
    EXPECT_TRUE(a->hasAsset(digestOf(bytes.last())));
    // Forgotten, it is put again, sealed anew, for the save that needs it.
    records.first().values.insert(QStringLiteral("title"), SyncValue::text(QStringLiteral("renamed")));
    send(0, 1);

    // Another computer opens them all in one page and finds every asset after.
    const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
    const ZoneChanges changes = b->fetchChanges({}, int(records.size()) + 10);
    ASSERT_EQ(changes.records.size(), records.size());
    EXPECT_EQ(changes.records.last(), records.first());
    for (const QByteArray &asset : std::as_const(bytes))
        ASSERT_EQ(b->fetchAsset(digestOf(asset), asset.size()).bytes, asset) << asset.toStdString();
}

TEST_F(EncryptedRecordStoreTest, TheLargestRecordAComputerSendsStillFitsOnceSealed)
{
    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    SyncRecord large = itemRecord(QString());
    const qsizetype room = RecordCodec::maximumSentBodySize - RecordCodec::encodeBody(large).size();
    large.values.insert(QStringLiteral("title"), SyncValue::text(QString(room - 4, u'x')));
    ASSERT_EQ(RecordCodec::encodeBody(large).size(), RecordCodec::maximumSentBodySize);
    large.changeTag = saveNew(*a, large);
    const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
    EXPECT_EQ(b->fetchChanges({}, 10).records, QList<SyncRecord>{large});
}

TEST_F(EncryptedRecordStoreTest, AWrongOrMissingPassphraseIsRefusedBeforeAnythingIsWritten)
{
    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    saveNew(*a, itemRecord(QStringLiteral("one")));
    const QList<SyncRecord> before = serverRecords();

    const struct {
        const char *what;
        QString passphrase;
        QString message;
    } cases[] = {
        {"wrong", QStringLiteral("Correct horse"), QStringLiteral("The sync passphrase is wrong")},
        {"none", QString(), QStringLiteral("Your synced records are encrypted")},
    };
    for (const auto &c : cases) {
        QTemporaryDir home;
        const auto keyring = keyringIn(home, c.passphrase);
        const auto refusal = failureOf([&] { encryptedStore(server, keyring)->open(); });
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->kind(), Kind::refused) << c.what;
        EXPECT_TRUE(refusal->message().startsWith(c.message)) << refusal->message().toStdString();
        EXPECT_FALSE(keyring->hasKey()) << c.what;
        EXPECT_EQ(keyring->pending(), std::nullopt) << "a refused passphrase is not tried again";
        EXPECT_EQ(keyring->serverKeepsKey(), true) << "this computer joins the others";
    }
    EXPECT_EQ(serverRecords(), before);

    // Nothing set up anywhere yet: the first computer must choose a passphrase.
    const auto empty = std::make_shared<MemoryRecordServer>();
    const auto newcomer = keyringIn(third);
    const auto refusal = failureOf([&] {
        std::make_unique<EncryptedRecordStore>(std::make_unique<MemoryRecordStore>(empty), newcomer, fastLimits)
            ->open();
    });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), Kind::refused);
    EXPECT_EQ(newcomer->serverKeepsKey(), false);
}

TEST_F(EncryptedRecordStoreTest, ValuesSwappedBetweenRecordsOnTheServerOpenNowhere)
{
    const auto keyring = keyringIn(first, QStringLiteral("correct horse"));
    const auto a = openComputer(keyring);
    SyncRecord one = itemRecord(QStringLiteral("one"));
    SyncRecord two = itemRecord(QStringLiteral("two"));
    saveNew(*a, one);
    saveNew(*a, two);

    // The server puts each record's sealed values into the other.
    QList<SyncRecord> stored = serverRecords();
    stored.removeIf([](const SyncRecord &r) { return r.type != QStringLiteral("clipboardItems"); });
    ASSERT_EQ(stored.size(), 2);
    std::swap(stored[0].values, stored[1].values);
    for (const SyncRecord &record : stored)
        server->changeAsAnotherDevice(record);

    const auto bKeyring = keyringIn(second, QStringLiteral("correct horse"));
    const auto b = openComputer(bKeyring);
    const ZoneChanges changes = b->fetchChanges({}, 10);
    EXPECT_TRUE(changes.records.isEmpty());
    EXPECT_EQ(changes.undecodable.size(), 2);
    EXPECT_TRUE(b->fetchRecords({one.name, two.name}).isEmpty());
    EXPECT_EQ(bKeyring->skippedCount(), 2);
}

TEST_F(EncryptedRecordStoreTest, PlainRecordsFromBeforeAreSealedOnceWithNothingLost)
{
    // Today's server: plain records, one with an image.
    MemoryRecordStore plain(server);
    plain.open();
    plain.ensureZone();
    const QByteArray image("plain image bytes");
    plain.putAsset(digestOf(image), image);
    QList<SyncRecord> before{itemRecord(QStringLiteral("old text")), representation(image)};
    const QList<ModifyResult> results = plain.modify(before, {});
    for (qsizetype i = 0; i < before.size(); ++i)
        before[i].changeTag = savedTag(results.value(i));

    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    for (const SyncRecord &stored : serverRecords()) {
        EXPECT_FALSE(RecordStore::storedBody(stored).contains("old text")) << stored.name.toStdString();
        if (stored.name != EncryptedRecordStore::keyRecordName) {
            EXPECT_TRUE(stored.value(EncryptedRecordStore::sealedKey).has_value()) << stored.name.toStdString();
        }
    }
    EXPECT_FALSE(plainHasAsset(digestOf(image))) << "the plain asset went with its last plain record";

    const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
    QList<SyncRecord> after = b->fetchChanges({}, 10).records;
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        after[i].changeTag.reset();
        before[i].changeTag.reset();
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(b->fetchAsset(digestOf(image), image.size()).bytes, image);
}

TEST_F(EncryptedRecordStoreTest, AResetMakesANewKeyThatTheOtherComputersMustBeGiven)
{
    const auto aKeyring = keyringIn(first, QStringLiteral("forgotten"));
    const auto a = openComputer(aKeyring);
    const auto b = openComputer(keyringIn(second, QStringLiteral("forgotten")));
    saveNew(*a, itemRecord(QStringLiteral("before the reset")));
    const QUuid accountBefore = a->accountID();
    const QString keyBefore = a->sealingKeyID();
    a->close();

    aKeyring->requestReset(QStringLiteral("remembered"));
    const auto reset = openComputer(aKeyring);
    EXPECT_EQ(reset->accountID(), accountBefore);
    EXPECT_NE(reset->sealingKeyID(), keyBefore) << "every computer sends its history again";
    EXPECT_EQ(aKeyring->pending(), std::nullopt);

    // B, still running, stops at its next exchange; started again it is refused.
    const auto running = failureOf([&] { b->fetchChanges({}, 10); });
    ASSERT_TRUE(running);
    EXPECT_EQ(running->kind(), Kind::refused);
    const auto restarted = failureOf([&] { openComputer(keyringIn(second)); });
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(restarted->message().startsWith(QStringLiteral("The sync passphrase was changed")));
    EXPECT_EQ(failureOf([&] { openComputer(keyringIn(second, QStringLiteral("remembered"))); }), std::nullopt);

    // A record still sealed under the old key does not open: it is skipped
    // and counted, and a save over it replaces it.
    const auto bKeyring = keyringIn(second);
    const auto bAgain = openComputer(bKeyring);
    const ZoneChanges changes = bAgain->fetchChanges({}, 10);
    EXPECT_TRUE(changes.records.isEmpty());
    ASSERT_EQ(changes.undecodable.size(), 1);
    EXPECT_EQ(bKeyring->skippedCount(), 1);
    SyncRecord again = itemRecord(QStringLiteral("sent again"));
    again.name = changes.undecodable.front().id.name;
    const QList<ModifyResult> replaced = bAgain->modify({again}, {});
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.front().status, ModifyResult::Status::saved);
    EXPECT_EQ(reset->fetchRecords({again.name}).value(0).value(QStringLiteral("title")),
              SyncValue::text(QStringLiteral("sent again")));
}

// Whoever can write the account's rows on the server can add records in the
// clear and mark the key record as having records from before left: no
// computer seals them as its own or hands them on.
TEST_F(EncryptedRecordStoreTest, PlainRecordsAddedOnTheServerAfterTheKeyAreNeverSealedOrApplied)
{
    const auto aKeyring = keyringIn(first, QStringLiteral("correct horse"));
    openComputer(aKeyring)->close();
    const SyncRecord injected = itemRecord(QStringLiteral("injected"));
    server->changeAsAnotherDevice(injected);
    SyncRecord keyRecord = *serverRecord(EncryptedRecordStore::keyRecordName);
    keyRecord.values.insert(QStringLiteral("plainRecordsLeft"), SyncValue::boolean(true));
    server->changeAsAnotherDevice(keyRecord);

    for (const auto &keyring : {keyringIn(second, QStringLiteral("correct horse")), aKeyring}) {
        const auto computer = openComputer(keyring);
        const ZoneChanges changes = computer->fetchChanges({}, 10);
        EXPECT_TRUE(changes.records.isEmpty());
        ASSERT_EQ(changes.undecodable.size(), 1);
        EXPECT_EQ(changes.undecodable.front().id.name, injected.name);
        EXPECT_TRUE(computer->fetchRecords({injected.name}).isEmpty());
    }
    const std::optional<SyncRecord> stored = serverRecord(injected.name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("title")), SyncValue::text(QStringLiteral("injected"))) << "left as it was";
}

// The server deletes the key record and adds a record in the clear: a
// computer that kept the key neither writes the key record again nor seals
// the record as its own, it refuses; a reset then sets the key up anew from
// its history, without the injected record.
TEST_F(EncryptedRecordStoreTest, AComputerThatKeptTheKeyRefusesAServerWhoseKeyRecordIsGone)
{
    const auto aKeyring = keyringIn(first, QStringLiteral("correct horse"));
    saveNew(*openComputer(aKeyring), itemRecord(QStringLiteral("genuine")));
    const auto bKeyring = keyringIn(second, QStringLiteral("correct horse"));
    openComputer(bKeyring)->close();
    {
        MemoryRecordStore plain(server);
        plain.open();
        const QList<ModifyResult> deleted =
            plain.modify({}, {RecordID{EncryptedRecordStore::keyRecordType, EncryptedRecordStore::keyRecordName}});
        ASSERT_EQ(deleted.size(), 1);
        ASSERT_EQ(deleted.front().status, ModifyResult::Status::saved);
    }
    const SyncRecord injected = itemRecord(QStringLiteral("injected by the server"));
    server->changeAsAnotherDevice(injected);

    // With the key kept, and with the passphrase typed again as well.
    bKeyring->setPassphrase(QStringLiteral("correct horse"), true);
    for (const auto &keyring : {aKeyring, bKeyring}) {
        const auto refusal = failureOf([&] { openComputer(keyring); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), Kind::refused);
        EXPECT_TRUE(refusal->message().startsWith(QStringLiteral("The sync server's encryption record is missing")))
            << qPrintable(refusal->message());
    }
    EXPECT_FALSE(serverRecord(EncryptedRecordStore::keyRecordName));
    ASSERT_TRUE(serverRecord(injected.name));
    EXPECT_EQ(serverRecord(injected.name)->value(QStringLiteral("title")),
              SyncValue::text(QStringLiteral("injected by the server")))
        << "left as it was";

    aKeyring->requestReset(QStringLiteral("new horse"));
    const auto a = openComputer(aKeyring);
    EXPECT_TRUE(a->fetchRecords({injected.name}).isEmpty());
    const auto b = openComputer(keyringIn(third, QStringLiteral("new horse")));
    EXPECT_TRUE(b->fetchChanges({}, 10).records.isEmpty()) << "neither the injected nor the old-key record opens";
}

// The computer that set the key up seals the records from before; when it
// stops half-way it goes on at its next start, and it alone: never a record
// that reached the server after the key.
TEST_F(EncryptedRecordStoreTest, TheComputerThatSetTheKeyUpFinishesSealingAfterAFailure)
{
    MemoryRecordStore plain(server);
    plain.open();
    plain.ensureZone();
    const SyncRecord before = itemRecord(QStringLiteral("from before"));
    saveNew(plain, before);

    // The key record is written, the sealing fails.
    server->failNextCall(RecordStore::Operation::modify,
                         RecordStoreError(Kind::unreachable, QStringLiteral("The sync server cannot be reached.")), 1);
    const auto aKeyring = keyringIn(first, QStringLiteral("correct horse"));
    ASSERT_TRUE(failureOf([&] { openComputer(aKeyring); }));
    ASSERT_TRUE(serverRecord(EncryptedRecordStore::keyRecordName));
    const SyncRecord after = itemRecord(QStringLiteral("after the key"));
    server->changeAsAnotherDevice(after);

    const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
    EXPECT_TRUE(b->fetchChanges({}, 10).records.isEmpty()) << "another computer seals nothing";

    const auto a = openComputer(aKeyring);
    const QList<SyncRecord> opened = a->fetchChanges({}, 10).records;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().value(QStringLiteral("title")), SyncValue::text(QStringLiteral("from before")));
    EXPECT_EQ(serverRecord(after.name)->value(QStringLiteral("title")),
              SyncValue::text(QStringLiteral("after the key")))
        << "left as it was";
    a->close();
    EXPECT_EQ(openComputer(aKeyring)->fetchChanges({}, 10).records.size(), 1) << "sealed once";
}

// A save over a server copy that does not open replaces it only when the
// copy failed its authentication under a key that is still the server's.
TEST_F(EncryptedRecordStoreTest, ASaveReplacesOnlyACopyThatFailsAuthenticationUnderTheCurrentKey)
{
    const auto aKeyring = keyringIn(first, QStringLiteral("correct horse"));
    const auto a = openComputer(aKeyring);

    // Sealed under the key, in a form this version cannot read (a newer one's).
    SyncRecord newer = itemRecord(QStringLiteral("newer"));
    newer.values.clear();
    newer.values.insert(EncryptedRecordStore::sealedKey, SyncValue::bytes(aKeyring->storedKey()->seal(
                                                             QByteArray("\xff a body of a later format", 27),
                                                             newer.type.toUtf8() + '\0' + newer.name.toUtf8())));
    server->changeAsAnotherDevice(newer);
    const SyncRecord newerOnServer = *serverRecord(newer.name);
    SyncRecord mine = itemRecord(QStringLiteral("mine"));
    mine.name = newer.name;
    const QList<ModifyResult> results = a->modify({mine}, {});
    ASSERT_EQ(results.size(), 1);
    EXPECT_NE(results.front().status, ModifyResult::Status::saved);
    EXPECT_NE(results.front().status, ModifyResult::Status::unknownItem) << "not taken for a deletion";
    EXPECT_EQ(serverRecord(newer.name), newerOnServer);

    // Sealed under the key, with its map of assets (which is not sealed)
    // altered on the server: replaced, not kept as a later version's.
    const QByteArray image("\x89PNG the image's own bytes", 26);
    SyncRecord picture = representation(image);
    a->putAsset(digestOf(image), image);
    picture.changeTag = saveNew(*a, picture);
    SyncRecord altered = *serverRecord(picture.name);
    altered.assets = {{QStringLiteral("moved"), altered.assets.value(QStringLiteral("data"))}};
    server->changeAsAnotherDevice(altered);
    const QList<ModifyResult> replaced = a->modify({picture}, {});
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.front().status, ModifyResult::Status::saved);
    EXPECT_EQ(a->fetchRecords({picture.name}).size(), 1);

    // Sealed under a key that a reset elsewhere made while this save was on
    // its way: this computer stops, the copy stays.
    const auto bKeyring = keyringIn(second, QStringLiteral("correct horse"));
    const auto b = openComputer(bKeyring);
    SyncRecord contested = itemRecord(QStringLiteral("from B"));
    server->holdNextCall(RecordStore::Operation::modify);
    std::optional<RecordStoreError> bFailure;
    std::thread saving([&] { bFailure = failureOf([&] { b->modify({contested}, {}); }); });
    server->waitUntilHeld();
    aKeyring->requestReset(QStringLiteral("new horse"));
    const auto reset = openComputer(aKeyring);
    SyncRecord fromA = itemRecord(QStringLiteral("from A"));
    fromA.name = contested.name;
    saveNew(*reset, fromA);
    server->release();
    saving.join();
    ASSERT_TRUE(bFailure);
    EXPECT_EQ(bFailure->kind(), Kind::refused);
    EXPECT_EQ(reset->fetchRecords({contested.name}).value(0).value(QStringLiteral("title")),
              SyncValue::text(QStringLiteral("from A")));
}

// A key record that an empty zone lost, written by two computers at once:
// the store does not go on as if its key were the server's.
TEST_F(EncryptedRecordStoreTest, AKeyRecordThatCannotBeWrittenFailsTheCall)
{
    // The server shows no key record (and so an empty zone), and refuses to
    // write one over its own.
    class HidingKeyStore : public MemoryRecordStore {
    public:
        using MemoryRecordStore::MemoryRecordStore;
        QList<SyncRecord> fetchRecords(const QStringList &names) override
        {
            QList<SyncRecord> found = MemoryRecordStore::fetchRecords(names);
            if (hiding)
                found.removeIf([](const SyncRecord &r) { return r.name == EncryptedRecordStore::keyRecordName; });
            return found;
        }
        ZoneChanges fetchChanges(const QString &token, int limit) override
        {
            ZoneChanges changes = MemoryRecordStore::fetchChanges(token, limit);
            if (hiding)
                changes.records.removeIf(
                    [](const SyncRecord &r) { return r.name == EncryptedRecordStore::keyRecordName; });
            return changes;
        }
        bool hiding = false;
    };
    auto inner = std::make_unique<HidingKeyStore>(server);
    HidingKeyStore &hiding = *inner;
    EncryptedRecordStore store(std::move(inner), keyringIn(first, QStringLiteral("correct horse")), fastLimits);
    store.open();
    store.ensureZone();
    hiding.hiding = true;
    const auto failure = failureOf([&] { store.modify({itemRecord(QStringLiteral("unsure"))}, {}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::failed);
    EXPECT_EQ(serverRecords().size(), 1) << "the key record alone";
}

// A sealed value is bound to its record's parent too: a server that hangs a
// record under another parent gets it skipped.
TEST_F(EncryptedRecordStoreTest, ARecordMovedToAnotherParentDoesNotOpen)
{
    const auto keyring = keyringIn(first, QStringLiteral("correct horse"));
    const auto a = openComputer(keyring);
    const SyncRecord child = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("png"),
                                          QStringLiteral("0aaa:clipboardItems"));
    saveNew(*a, child);
    SyncRecord moved = *serverRecord(child.name);
    moved.parentName = QStringLiteral("0bbb:clipboardItems");
    server->changeAsAnotherDevice(moved);
    const ZoneChanges changes = openComputer(keyringIn(second, QStringLiteral("correct horse")))->fetchChanges({}, 10);
    EXPECT_TRUE(changes.records.isEmpty());
    EXPECT_EQ(changes.undecodable.size(), 1);

    // A record sealed before the parent was bound still opens under the
    // parent its values name.
    SyncRecord earlier = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("earlier"),
                                      QStringLiteral("0ccc:clipboardItems"));
    earlier.values.insert(QStringLiteral("itemID"), SyncValue::text(QStringLiteral("0ccc")));
    SyncRecord sealedEarlier = earlier;
    sealedEarlier.values.clear();
    sealedEarlier.values.insert(
        EncryptedRecordStore::sealedKey,
        SyncValue::bytes(keyring->storedKey()->seal(RecordCodec::encodeBody(earlier),
                                                    earlier.type.toUtf8() + '\0' + earlier.name.toUtf8())));
    server->changeAsAnotherDevice(sealedEarlier);
    const QList<SyncRecord> opened = a->fetchRecords({earlier.name});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().value(QStringLiteral("title")), SyncValue::text(QStringLiteral("earlier")));
    EXPECT_EQ(opened.front().parentName, earlier.parentName);
}

constexpr quint64 mebibytes = 1024 * 1024;

// The server's key record names the limits a computer given the passphrase
// derives its key with. Limits outside what this version takes are refused
// before anything is derived (16 passes over 1 GiB cost a computer half a
// minute and a gigabyte before); limits inside are derived with.
TEST_F(EncryptedRecordStoreTest, KeyLimitsOutsideWhatThisVersionTakesAreRefusedBeforeAnyDerivation)
{
    openComputer(keyringIn(first, QStringLiteral("correct horse")))->close();
    const SyncRecord genuine = *serverRecord(EncryptedRecordStore::keyRecordName);

    const struct {
        quint64 passes;
        quint64 memoryBytes;
        QString message;
    } cases[] = {
        {16, 1024 * mebibytes, QStringLiteral("more than Quorin spends on it (at most 6 passes over 512 MiB)")},
        {3, 1024 * mebibytes, QStringLiteral("more than Quorin spends on it")},
        {7, 256 * mebibytes, QStringLiteral("more than Quorin spends on it")},
        {1, 8192, QStringLiteral("too little to protect it (at least 2 passes over 64 MiB)")},
        {3, 32 * mebibytes, QStringLiteral("too little to protect it")},
        // Taken: derived with, and then found not to be the key.
        {2, 64 * mebibytes, QStringLiteral("The sync passphrase is wrong")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.passes << " passes over " << c.memoryBytes << " bytes");
        SyncRecord edited = genuine;
        edited.changeTag.reset();
        edited.values.insert(QStringLiteral("passes"), SyncValue::integer(qint64(c.passes)));
        edited.values.insert(QStringLiteral("memoryBytes"), SyncValue::integer(qint64(c.memoryBytes)));
        server->changeAsAnotherDevice(edited);

        QTemporaryDir home;
        const auto keyring = keyringIn(home, QStringLiteral("correct horse"));
        // A computer of the program, which makes its keys with 3 passes over 256 MiB.
        EncryptedRecordStore computer(std::make_unique<MemoryRecordStore>(server), keyring);
        const auto refusal = failureOf([&] { computer.open(); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), Kind::refused);
        EXPECT_TRUE(refusal->message().contains(c.message)) << refusal->message().toStdString();
        EXPECT_FALSE(keyring->hasKey());
    }
}

// A key made here is derived as the README says: Argon2id, 3 passes over
// 256 MiB. The tests elsewhere derive with the least work libsodium allows.
TEST_F(EncryptedRecordStoreTest, AKeyMadeHereIsDerivedWithArgon2idOverThreePassesAnd256MiB)
{
    EXPECT_EQ(PassphraseLimits::moderate(), (PassphraseLimits{3, 256 * mebibytes}));
    const auto keyring = keyringIn(first, QStringLiteral("correct horse battery"));
    // The store as the program makes it, with its own limits.
    EncryptedRecordStore computer(std::make_unique<MemoryRecordStore>(server), keyring);
    computer.open();
    const SyncRecord keyRecord = *serverRecord(EncryptedRecordStore::keyRecordName);
    EXPECT_EQ(keyRecord.value(QStringLiteral("passes")), SyncValue::integer(3));
    EXPECT_EQ(keyRecord.value(QStringLiteral("memoryBytes")), SyncValue::integer(qint64(256 * mebibytes)));

    const std::optional<RecordKey> kept = keyring->storedKey();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->limits(), (PassphraseLimits{3, 256 * mebibytes}));
    // The same derivation, spelt out.
    QByteArray expected(RecordKey::keySize, '\0');
    const QByteArray passphrase("correct horse battery");
    ASSERT_EQ(crypto_pwhash(reinterpret_cast<unsigned char *>(expected.data()), quint64(expected.size()),
                            passphrase.constData(), quint64(passphrase.size()),
                            reinterpret_cast<const unsigned char *>(kept->salt().constData()), 3, 256 * mebibytes,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(kept->bytes(), expected);
}

// Whoever runs the server marks records deleted (changing nothing else,
// or with another record's proof), or removes them: no computer takes that
// for a deletion. A marked one is skipped and counted as a record that does
// not open; a save of either makes it again. A computer's own deletion goes
// through.
TEST_F(EncryptedRecordStoreTest, OnlyADeletionFromAComputerWithTheKeyIsHandedOn)
{
    const auto a = openComputer(keyringIn(first, QStringLiteral("correct horse")));
    const SyncRecord marked = itemRecord(QStringLiteral("marked deleted"));
    const SyncRecord withOthersProof = itemRecord(QStringLiteral("marked with another's proof"));
    const SyncRecord removed = itemRecord(QStringLiteral("removed"));
    const SyncRecord deleted = itemRecord(QStringLiteral("deleted by a computer"));
    QMap<QString, ChangeTag> tags;
    for (const SyncRecord &record : {marked, withOthersProof, removed, deleted})
        tags.insert(record.name, saveNew(*a, record));
    const auto bKeyring = keyringIn(second, QStringLiteral("correct horse"));
    const auto b = openComputer(bKeyring);
    const QString token = b->fetchChanges({}, 10).token;

    EXPECT_GT(savedTag(a->modify({}, {deleted.id()}).value(0)), 0);
    const QByteArray genuineProof = [&] {
        MemoryRecordStore plain(server);
        plain.open();
        for (const RecordID &deletion : plain.fetchChanges({}, 100).deletions) {
            if (deletion.name == deleted.name)
                return deletion.proof;
        }
        return QByteArray();
    }();
    EXPECT_FALSE(genuineProof.isEmpty()) << "a deletion leaves its proof";
    server->forgeDeletion(marked.name);
    server->forgeDeletion(withOthersProof.name, genuineProof);
    server->eraseRecord(removed.name);

    const ZoneChanges changes = b->fetchChanges(token, 10);
    EXPECT_EQ(changes.deletions, QList<RecordID>{deleted.id()});
    QStringList skipped;
    for (const UndecodableRecord &record : changes.undecodable)
        skipped << record.id.name;
    skipped.sort();
    QStringList forged{marked.name, withOthersProof.name};
    forged.sort();
    EXPECT_EQ(skipped, forged);
    EXPECT_EQ(bKeyring->skippedCount(), 2);

    // A's edits, sent with the tags it knows, make the records again.
    QList<SyncRecord> edits;
    for (const SyncRecord &record : {marked, withOthersProof, removed})
        edits.append(withTag(retitled(record, record.value(QStringLiteral("title"))->toText().value() + " again"),
                             tags.value(record.name)));
    const QList<ModifyResult> results = a->modify(edits, {});
    ASSERT_EQ(results.size(), 3);
    for (const ModifyResult &result : results)
        EXPECT_EQ(result.status, ModifyResult::Status::saved) << result.name.toStdString();
    const QList<SyncRecord> again = b->fetchRecords({marked.name, withOthersProof.name, removed.name});
    EXPECT_EQ(again.size(), 3);
    for (const SyncRecord &record : again)
        EXPECT_TRUE(record.value(QStringLiteral("title"))->toText()->endsWith(u" again")) << record.name.toStdString();

    // A save of a record a computer deleted is answered as before.
    const QList<ModifyResult> late =
        a->modify({withTag(retitled(deleted, QStringLiteral("late")), tags.value(deleted.name))}, {});
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(late.front().status, ModifyResult::Status::unknownItem);
}

// The key record deleted on the server, or removed without a trace, while
// computers run: none writes it again; each refuses at its next fetch or
// save with the start's message, and writes nothing.
TEST_F(EncryptedRecordStoreTest, ARunningComputerRefusesAServerWhoseKeyRecordWasDeleted)
{
    for (const bool traceless : {false, true}) {
        SCOPED_TRACE(traceless ? "removed" : "deleted");
        server = std::make_shared<MemoryRecordServer>();
        QTemporaryDir aHome;
        QTemporaryDir bHome;
        const auto a = openComputer(keyringIn(aHome, QStringLiteral("correct horse")));
        saveNew(*a, itemRecord(QStringLiteral("genuine")));
        const auto b = openComputer(keyringIn(bHome, QStringLiteral("correct horse")));
        const QString token = b->fetchChanges({}, 10).token;
        if (traceless) {
            server->eraseRecord(EncryptedRecordStore::keyRecordName);
        } else {
            MemoryRecordStore plain(server);
            plain.open();
            plain.modify({}, {RecordID{EncryptedRecordStore::keyRecordType, EncryptedRecordStore::keyRecordName}});
        }
        const QList<SyncRecord> before = serverRecords();

        const SyncRecord later = itemRecord(QStringLiteral("after the key record went"));
        const std::function<void()> calls[] = {
            [&] { a->modify({later}, {}); },
            [&] { a->ensureZone(); },
            [&] { b->modify({}, {later.id()}); },
        };
        for (const auto &call : calls) {
            const auto refusal = failureOf(call);
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->kind(), Kind::refused);
            EXPECT_TRUE(refusal->message().startsWith(u"The sync server's encryption record is missing"))
                << refusal->message().toStdString();
        }
        if (!traceless) {
            const auto refusal = failureOf([&] { b->fetchChanges(token, 10); });
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->kind(), Kind::refused);
        }
        EXPECT_EQ(serverRecords(), before) << "nothing written";
    }
}

// The computer that set the key up seals the records it saw on the server
// before it wrote the key, and nothing else: not a record the server adds
// later with a tag below the key record's, nor one it changes.
TEST_F(EncryptedRecordStoreTest, OnlyTheRecordsSeenBeforeTheKeyAreSealed)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a record from before changed" : "a record added below the cut-off");
        server = std::make_shared<MemoryRecordServer>();
        MemoryRecordStore plain(server);
        plain.open();
        plain.ensureZone();
        const SyncRecord one = itemRecord(QStringLiteral("one from before"));
        const SyncRecord two = itemRecord(QStringLiteral("two from before"));
        saveNew(plain, one);                                                               // tag 1
        savedTag(plain.modify({withTag(retitled(one, QStringLiteral("one")), 1)}, {})[0]); // tag 2, 1 is free
        saveNew(plain, two);                                                               // tag 3

        // The key record is written (tag 4), the sealing fails.
        server->failNextCall(RecordStore::Operation::modify,
                             RecordStoreError(Kind::unreachable, QStringLiteral("The sync server cannot be reached.")),
                             1);
        QTemporaryDir home;
        const auto aKeyring = keyringIn(home, QStringLiteral("correct horse"));
        ASSERT_TRUE(failureOf([&] { openComputer(aKeyring); }));
        ASSERT_EQ(serverRecord(EncryptedRecordStore::keyRecordName)->changeTag, 4);

        // The server adds a record in the clear under the free tag below the
        // key record's, or puts its own text in a record left to seal, under
        // that record's tag.
        const SyncRecord injected = replaced ? retitled(two, QStringLiteral("INJECTED-BY-SERVER"))
                                             : itemRecord(QStringLiteral("INJECTED-BY-SERVER"));
        ASSERT_EQ(server->changeAsAnotherDevice(injected, replaced ? 3 : 1), replaced ? 3 : 1);

        const auto a = openComputer(aKeyring);
        const auto b = openComputer(keyringIn(second, QStringLiteral("correct horse")));
        for (RecordStore *computer : {static_cast<RecordStore *>(a.get()), static_cast<RecordStore *>(b.get())}) {
            QStringList titles;
            for (const SyncRecord &record : computer->fetchChanges({}, 10).records)
                titles << record.value(QStringLiteral("title"))->toText().value_or(QString());
            titles.sort();
            const QStringList expected = replaced
                                             ? QStringList{QStringLiteral("one")}
                                             : QStringList{QStringLiteral("one"), QStringLiteral("two from before")};
            EXPECT_EQ(titles, expected);
        }
        EXPECT_EQ(serverRecord(injected.name)->value(QStringLiteral("title")),
                  SyncValue::text(QStringLiteral("INJECTED-BY-SERVER")))
            << "left as it was, in the clear";
    }
}

// A new key is made only from a passphrase typed twice: a typo would lock
// every other computer out. A computer that joins needs it once.
TEST_F(EncryptedRecordStoreTest, OnlyAPassphraseTypedTwiceMakesANewKey)
{
    const auto typedOnce = std::make_shared<SyncKeyring>(SyncKeyFile(first.filePath(QStringLiteral("sync-key"))));
    typedOnce->setPassphrase(QStringLiteral("correct horse"));
    const auto refusal = failureOf([&] { encryptedStore(server, typedOnce)->open(); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), Kind::refused);
    EXPECT_TRUE(refusal->message().contains(u"Confirm Passphrase")) << refusal->message().toStdString();
    EXPECT_TRUE(server->liveRecords().isEmpty());
    EXPECT_TRUE(typedOnce->pending()) << "kept for the confirmation";

    EXPECT_EQ(typedOnce->confirmPassphrase(QStringLiteral("correct horse")), std::nullopt);
    encryptedStore(server, typedOnce)->open();
    EXPECT_TRUE(serverRecord(EncryptedRecordStore::keyRecordName));

    const auto joining = std::make_shared<SyncKeyring>(SyncKeyFile(second.filePath(QStringLiteral("sync-key"))));
    joining->setPassphrase(QStringLiteral("correct horse"));
    encryptedStore(server, joining)->open();
    EXPECT_TRUE(joining->hasKey());
}

} // namespace
} // namespace quorin::testing
