#pragma once

// The behaviour every record store shares, as one typed suite. A test program
// instantiates it with a harness for its store:
//   struct Harness {
//       // Skips or fails the test when the store cannot run here.
//       void setUp();
//       // A new store (another machine) on the harness's one account.
//       std::unique_ptr<RecordStore> makeStore();
//       // Removes the zone and its records, as an administrator would.
//       void deleteZone();
//       // Makes the next modify wait inside the store until unblocked.
//       void blockModify();
//       void waitUntilModifyBlocked();
//       void unblockModify();
//       // Whether a record gone from the server without a deletion of the
//       // store's own is made again by a tagged save (a sealing store),
//       // rather than answered "unknown item".
//       static constexpr bool remakesRecordsGoneWithoutADeletion = false;
//   };

#include "Core/Sha256Digest.h"
#include "Sync/Records/SyncConstants.h"
#include "Sync/Stores/RecordStore.h"
#include "Sync/Stores/RecordStoreError.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace quorin::testing {

inline QByteArray digestOf(const QByteArray &bytes)
{
    return QByteArray::fromHex(Sha256Digest::hex(bytes).toLatin1());
}

// A record with a title and a record time.
inline SyncRecord titledRecord(const QString &type, const QString &title, std::optional<QString> parent = {})
{
    SyncRecord record;
    record.type = type;
    record.name = SyncRecord::recordName(QUuid::createUuid().toString(QUuid::WithoutBraces), type);
    record.parentName = std::move(parent);
    record.values.insert(QStringLiteral("title"), SyncValue::text(title));
    record.raiseRecordTime(1);
    return record;
}

inline SyncRecord itemRecord(const QString &title)
{
    return titledRecord(QStringLiteral("clipboardItems"), title);
}

inline SyncRecord withTag(SyncRecord record, std::optional<ChangeTag> tag)
{
    record.changeTag = tag;
    return record;
}

inline SyncRecord retitled(SyncRecord record, const QString &title)
{
    record.values.insert(QStringLiteral("title"), SyncValue::text(title));
    return record;
}

// A record as the server hands it back: the same fields with `tag`.
inline SyncRecord asStored(SyncRecord record, ChangeTag tag)
{
    record.changeTag = tag;
    return record;
}

inline ChangeTag savedTag(const ModifyResult &result)
{
    EXPECT_EQ(result.status, ModifyResult::Status::saved) << result.name.toStdString();
    return result.changeTag.value_or(-1);
}

inline ChangeTag saveNew(RecordStore &store, const SyncRecord &record)
{
    return savedTag(store.modify({withTag(record, std::nullopt)}, {}).value(0));
}

template<typename Harness>
class RecordStoreContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.setUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        first = openStore();
        second = openStore();
    }

    std::unique_ptr<RecordStore> openStore()
    {
        auto store = harness.makeStore();
        store->open();
        store->ensureZone();
        return store;
    }

    // Every change from `token` on, page by page.
    ZoneChanges fetchAll(RecordStore &store, const QString &token, int pageSize)
    {
        ZoneChanges all;
        all.token = token;
        for (int page = 0; page < 1000; ++page) {
            ZoneChanges changes = store.fetchChanges(all.token, pageSize);
            EXPECT_LE(changes.records.size() + changes.deletions.size(), pageSize);
            all.records += changes.records;
            all.deletions += changes.deletions;
            all.seen += changes.seen;
            all.token = changes.token;
            if (!changes.moreComing)
                break;
        }
        return all;
    }

    Harness harness;
    std::unique_ptr<RecordStore> first;
    std::unique_ptr<RecordStore> second;
};

TYPED_TEST_SUITE_P(RecordStoreContract);

TYPED_TEST_P(RecordStoreContract, ConflictsReturnTheServersCopy)
{
    RecordStore &first = *this->first;
    RecordStore &second = *this->second;
    EXPECT_EQ(first.accountID(), second.accountID());

    const SyncRecord original = itemRecord(QStringLiteral("first"));
    const ChangeTag created = saveNew(first, original);

    // The second machine changes it with the tag it knows.
    const SyncRecord theirs = retitled(original, QStringLiteral("second"));
    const ChangeTag changed = savedTag(second.modify({withTag(theirs, created)}, {}).value(0));
    EXPECT_GT(changed, created);

    // The first machine's save with the old tag, and a save without a tag,
    // both get the server's copy back instead.
    for (const std::optional<ChangeTag> tag : {std::optional(created), std::optional<ChangeTag>()}) {
        const QList<ModifyResult> results =
            first.modify({withTag(retitled(original, QStringLiteral("mine")), tag)}, {});
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].status, ModifyResult::Status::serverRecordChanged);
        EXPECT_EQ(results[0].serverRecord, asStored(theirs, changed));
    }
    EXPECT_EQ(first.fetchRecords({original.name}), QList<SyncRecord>{asStored(theirs, changed)});

    // With the server's tag, the save goes through.
    const SyncRecord mine = retitled(original, QStringLiteral("mine"));
    const ChangeTag resolved = savedTag(first.modify({withTag(mine, changed)}, {}).value(0));
    EXPECT_EQ(second.fetchRecords({original.name}), QList<SyncRecord>{asStored(mine, resolved)});
}

TYPED_TEST_P(RecordStoreContract, DeletionsLeaveTombstonesThatOnlyAnUntaggedSaveRevives)
{
    RecordStore &store = *this->first;
    const SyncRecord record = itemRecord(QStringLiteral("doomed"));
    const ChangeTag created = saveNew(store, record);

    const QList<ModifyResult> deleted = store.modify({}, {record.id()});
    const ChangeTag tombstoneTag = savedTag(deleted.value(0));
    EXPECT_GT(tombstoneTag, created);
    EXPECT_TRUE(store.fetchRecords({record.name}).isEmpty());

    // The tombstone has no fields: the changes list only its name and type.
    const ZoneChanges changes = store.fetchChanges({}, 100);
    EXPECT_TRUE(changes.records.isEmpty());
    EXPECT_EQ(changes.deletions, QList<RecordID>{record.id()});

    // Deleting again changes nothing; deleting what never existed neither.
    const RecordID never{QStringLiteral("pinboards"), QStringLiteral("never:pinboards")};
    const QList<ModifyResult> again = store.modify({}, {record.id(), never});
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].changeTag, tombstoneTag);
    EXPECT_EQ(again[1].status, ModifyResult::Status::saved);
    EXPECT_EQ(again[1].changeTag, std::nullopt);
    EXPECT_EQ(store.fetchChanges({}, 100).token, changes.token);

    // A save with a tag, of the tombstone or of a record never saved, is an
    // unknown item (a sealing store makes the latter, not a deletion of its
    // own, again); a save without a tag creates the record again.
    const QList<ModifyResult> tagged =
        store.modify({withTag(record, created), withTag(itemRecord(QStringLiteral("unknown")), created)}, {});
    ASSERT_EQ(tagged.size(), 2);
    EXPECT_EQ(tagged[0].status, ModifyResult::Status::unknownItem);
    EXPECT_EQ(tagged[1].status, TypeParam::remakesRecordsGoneWithoutADeletion ? ModifyResult::Status::saved
                                                                              : ModifyResult::Status::unknownItem);
    const ChangeTag revived = saveNew(store, record);
    EXPECT_GT(revived, tombstoneTag);
    EXPECT_EQ(store.fetchRecords({record.name}), QList<SyncRecord>{asStored(record, revived)});
}

// A call's changes each have the result they would have alone, in the call's
// order: a conflict or an unknown item among them stops nothing after it,
// and a record the call names twice sees the call's own earlier change.
TYPED_TEST_P(RecordStoreContract, EachChangeOfACallSeesTheChangesBeforeIt)
{
    RecordStore &store = *this->first;
    const SyncRecord kept = itemRecord(QStringLiteral("kept"));
    const ChangeTag keptAt = saveNew(store, kept);
    const SyncRecord gone = itemRecord(QStringLiteral("gone"));
    const ChangeTag goneAt = saveNew(store, gone);
    savedTag(store.modify({}, {gone.id()}).value(0));

    const SyncRecord fresh = itemRecord(QStringLiteral("fresh"));
    const SyncRecord twice = itemRecord(QStringLiteral("twice"));
    const RecordID never{QStringLiteral("clipboardItems"), QStringLiteral("never:clipboardItems")};
    const QList<ModifyResult> results =
        store.modify({fresh, withTag(retitled(kept, QStringLiteral("stale")), keptAt - 1), withTag(gone, goneAt),
                      retitled(fresh, QStringLiteral("again")), twice},
                     {twice.id(), never, kept.id()});
    ASSERT_EQ(results.size(), 8);
    const ChangeTag first = savedTag(results[0]);
    EXPECT_EQ(results[1].status, ModifyResult::Status::serverRecordChanged);
    EXPECT_EQ(results[1].serverRecord, asStored(kept, keptAt));
    EXPECT_EQ(results[2].status, ModifyResult::Status::unknownItem);
    EXPECT_EQ(results[3].status, ModifyResult::Status::serverRecordChanged);
    EXPECT_EQ(results[3].serverRecord, asStored(fresh, first));
    EXPECT_EQ(savedTag(results[4]), first + 1);
    EXPECT_EQ(savedTag(results[5]), first + 2);
    EXPECT_EQ(results[6].status, ModifyResult::Status::saved);
    EXPECT_EQ(results[6].changeTag, std::nullopt);
    EXPECT_EQ(savedTag(results[7]), first + 3);

    // Seen from another computer: the saves, then the deletions, in order,
    // each with the digest its change was confirmed with.
    const ZoneChanges changes = this->second->fetchChanges({}, 100);
    QHash<QString, QByteArray> seenDigests;
    for (const SeenRecord &seen : changes.seen)
        seenDigests.insert(seen.name, seen.digest);
    EXPECT_EQ(seenDigests.value(fresh.name), results[0].digest);
    EXPECT_EQ(seenDigests.value(twice.name), results[5].digest);
    EXPECT_EQ(seenDigests.value(kept.name), results[7].digest);
    EXPECT_EQ(changes.records, QList<SyncRecord>{asStored(fresh, first)});
    EXPECT_EQ(changes.deletions, (QList<RecordID>{gone.id(), twice.id(), kept.id()}));
    EXPECT_EQ(this->second->fetchRecords({fresh.name, twice.name, kept.name, gone.name}),
              QList<SyncRecord>{asStored(fresh, first)});
}

TYPED_TEST_P(RecordStoreContract, ARecordNoMachineCouldReadIsNotStored)
{
    // Decoders refuse bodies over 4 MiB: such a record would fail every
    // fetch of it on every machine.
    const SyncRecord small = itemRecord(QStringLiteral("small"));
    const SyncRecord huge = itemRecord(QString(4 * 1024 * 1024, u'x'));
    try {
        this->first->modify({small, huge}, {});
        ADD_FAILURE() << "stored";
    } catch (const RecordStoreError &error) {
        EXPECT_EQ(error.kind(), RecordStoreError::Kind::failed);
        EXPECT_TRUE(error.message().contains(huge.name));
    }
    EXPECT_TRUE(this->first->fetchChanges({}, 10).records.isEmpty());
}

TYPED_TEST_P(RecordStoreContract, TokensListEveryCommittedChangeOnceInOrder)
{
    RecordStore &first = *this->first;
    RecordStore &second = *this->second;
    QList<SyncRecord> records;
    for (int i = 0; i < 5; ++i) {
        records.append(itemRecord(QStringLiteral("item %1").arg(i)));
        records.last().changeTag = saveNew(i % 2 ? first : second, records.last());
    }
    const ZoneChanges start = this->fetchAll(first, {}, 2);
    EXPECT_EQ(start.records.size(), 5);

    // Two changes and a deletion after the token: each record once, the last
    // version, in tag order.
    const ChangeTag renamed = savedTag(second.modify({retitled(records[1], QStringLiteral("renamed"))}, {}).value(0));
    const ChangeTag renamedAgain =
        savedTag(first.modify({withTag(retitled(records[1], QStringLiteral("again")), renamed)}, {}).value(0));
    savedTag(first.modify({}, {records[3].id()}).value(0));
    const ChangeTag created = saveNew(second, itemRecord(QStringLiteral("new")));

    const ZoneChanges since = this->fetchAll(second, start.token, 1);
    ASSERT_EQ(since.records.size(), 2);
    EXPECT_EQ(since.records[0], asStored(retitled(records[1], QStringLiteral("again")), renamedAgain));
    EXPECT_EQ(since.records[1].changeTag, created);
    EXPECT_EQ(since.deletions, QList<RecordID>{records[3].id()});

    // From the start, every record once with tags ascending.
    const ZoneChanges all = this->fetchAll(first, {}, 3);
    QList<ChangeTag> tags;
    QStringList names;
    for (const SyncRecord &record : all.records) {
        tags.append(*record.changeTag);
        names.append(record.name);
    }
    EXPECT_TRUE(std::is_sorted(tags.cbegin(), tags.cend()));
    EXPECT_EQ(names.size(), QSet<QString>(names.cbegin(), names.cend()).size());
    EXPECT_EQ(all.records.size() + all.deletions.size(), 6);
    EXPECT_EQ(all.token, since.token);

    // A call's saves are committed before its deletions: one that replaces
    // a record it deletes is seen first, however the pages fall.
    const SyncRecord replacement = itemRecord(QStringLiteral("replacement"));
    const QList<ModifyResult> replaced = first.modify({replacement}, {records[4].id()});
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_LT(savedTag(replaced[0]), savedTag(replaced[1]));
    ZoneChanges page = second.fetchChanges(all.token, 1);
    EXPECT_EQ(page.records.value(0).name, replacement.name);
    EXPECT_TRUE(page.deletions.isEmpty());
    page = second.fetchChanges(page.token, 1);
    EXPECT_EQ(page.deletions, QList<RecordID>{records[4].id()});

    // Nothing new: an empty page and the same token.
    const ZoneChanges nothing = first.fetchChanges(page.token, 10);
    EXPECT_TRUE(nothing.records.isEmpty() && nothing.deletions.isEmpty());
    EXPECT_FALSE(nothing.moreComing);
    EXPECT_EQ(nothing.token, page.token);

    EXPECT_THROW(first.fetchChanges(QStringLiteral("not a token"), 10), RecordStoreError);
}

// A page holds no more than 16 MiB of bodies: five of nearly 4 MiB come in
// two pages of a fetch of 200, with what follows them, each once, in order.
TYPED_TEST_P(RecordStoreContract, APageStopsBeforeItsBodiesPassTheirBound)
{
    RecordStore &first = *this->first;
    QList<SyncRecord> large;
    for (int i = 0; i < 5; ++i)
        large.append(itemRecord(QString(3'900'000, QChar(u'a' + i))));
    const SyncRecord small = itemRecord(QStringLiteral("small"));
    const SyncRecord gone = itemRecord(QStringLiteral("gone"));
    first.modify(large, {});
    first.modify({small, gone}, {});
    first.modify({}, {gone.id()});

    QStringList names;
    QString token;
    QList<qsizetype> pageSizes;
    for (int page = 0; page < 10; ++page) {
        const ZoneChanges changes = this->second->fetchChanges(token, 200);
        qsizetype bytes = 0;
        for (const SyncRecord &record : changes.records) {
            names << record.name;
            bytes += RecordStore::storedBody(record).size();
        }
        EXPECT_LE(bytes, RecordStore::pageBodyBytes);
        pageSizes << changes.records.size() + changes.deletions.size();
        token = changes.token;
        if (!changes.moreComing)
            break;
    }
    EXPECT_EQ(pageSizes, (QList<qsizetype>{4, 3}));
    EXPECT_EQ(names,
              (QStringList{large[0].name, large[1].name, large[2].name, large[3].name, large[4].name, small.name}));
}

TYPED_TEST_P(RecordStoreContract, AnEpochChangeShowsInTheToken)
{
    RecordStore &store = *this->first;
    const QUuid epoch = store.ensureZone();
    EXPECT_EQ(store.ensureZone(), epoch);
    SyncRecord before = itemRecord(QStringLiteral("before"));
    const QByteArray bytes("bytes of the zone's first life");
    store.putAsset(digestOf(bytes), bytes);
    before.assets.insert(QStringLiteral("data"), {digestOf(bytes), bytes.size()});
    saveNew(store, before);
    const QString token = store.fetchChanges({}, 10).token;

    this->harness.deleteZone();
    try {
        store.fetchChanges(token, 10);
        ADD_FAILURE() << "fetched from a deleted zone";
    } catch (const RecordStoreError &error) {
        EXPECT_EQ(error.kind(), RecordStoreError::Kind::zoneNotFound);
    }
    const SyncRecord after = itemRecord(QStringLiteral("after"));
    const QList<ModifyResult> refused = store.modify({after}, {after.id()});
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0].status, ModifyResult::Status::zoneNotFound);
    EXPECT_EQ(refused[1].status, ModifyResult::Status::zoneNotFound);

    // The zone comes back with a new epoch; the old token fetches it from
    // its start, and the new token shows the new epoch.
    const QUuid newEpoch = store.ensureZone();
    EXPECT_NE(newEpoch, epoch);
    // The assets of the zone's records went with them.
    EXPECT_FALSE(store.hasAsset(digestOf(bytes)));
    const ChangeTag tag = saveNew(store, after);
    const ZoneChanges changes = store.fetchChanges(token, 10);
    EXPECT_EQ(changes.records, QList<SyncRecord>{asStored(after, tag)});
    EXPECT_NE(changes.token.section(u':', 0, 0), token.section(u':', 0, 0));
}

TYPED_TEST_P(RecordStoreContract, AssetsDeduplicateAndGoWithTheirLastRecord)
{
    RecordStore &store = *this->first;
    const QByteArray bytes("\x89PNG image bytes\0with a zero", 27);
    const QByteArray digest = digestOf(bytes);
    EXPECT_FALSE(store.hasAsset(digest));
    store.putAsset(digest, bytes);
    store.putAsset(digest, bytes);
    EXPECT_TRUE(store.hasAsset(digest));
    EXPECT_EQ(store.fetchAsset(digest, bytes.size()), (FetchedAsset{FetchedAsset::Status::found, bytes, 27}));
    EXPECT_EQ(store.fetchAsset(digestOf("other"), 1000).status, FetchedAsset::Status::missing);
    // One byte over the bound: only its size comes.
    const FetchedAsset over = store.fetchAsset(digest, bytes.size() - 1);
    EXPECT_EQ(over.status, FetchedAsset::Status::tooLarge);
    EXPECT_TRUE(over.bytes.isEmpty());
    EXPECT_GE(over.size, bytes.size());
    // Many in one call, in order, each bounded by its own size.
    const QList<FetchedAsset> many =
        store.fetchAssets({{digest, 27}, {digestOf("other"), 1000}, {digest, 26}, {digest, 1000}});
    ASSERT_EQ(many.size(), 4);
    EXPECT_EQ(many[0], (FetchedAsset{FetchedAsset::Status::found, bytes, 27}));
    EXPECT_EQ(many[1].status, FetchedAsset::Status::missing);
    EXPECT_EQ(many[2].status, FetchedAsset::Status::tooLarge);
    EXPECT_TRUE(many[2].bytes.isEmpty());
    EXPECT_EQ(many[3], many[0]);
    EXPECT_TRUE(store.fetchAssets({}).isEmpty());
    EXPECT_THROW(store.putAsset(digestOf("other"), bytes), RecordStoreError);
    // Many asked about and put in one call, each answered in order.
    const QByteArray second("second asset");
    const QByteArray third("third asset");
    EXPECT_EQ(store.hasAssets({digest, digestOf(second), digest, digestOf(third)}),
              (QList<bool>{true, false, true, false}));
    store.putAssets({{digestOf(second), second}, {digest, bytes}, {digestOf(third), third}});
    EXPECT_EQ(store.hasAssets({digestOf(third), digestOf(second), digestOf("never")}),
              (QList<bool>{true, true, false}));
    EXPECT_EQ(store.fetchAsset(digestOf(third), 100).bytes, third);
    EXPECT_TRUE(store.hasAssets({}).isEmpty());
    // One whose digest is not its bytes' fails the call, and is not stored.
    EXPECT_THROW(store.putAssets({{digestOf("fourth"), "fourth"}, {digestOf("other"), "fifth"}}), RecordStoreError);
    EXPECT_EQ(store.hasAssets({digestOf("other"), digestOf("fifth")}), (QList<bool>{false, false}));

    const auto representation = [&](const QByteArray &assetDigest) {
        SyncRecord record = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("png"));
        record.assets.insert(QStringLiteral("data"), {assetDigest, 27});
        record.values.insert(SyncRecord::digestKey(u"data"), SyncValue::bytes(assetDigest));
        return record;
    };
    SyncRecord one = representation(digest);
    SyncRecord two = representation(digest);
    const SyncRecord missing = representation(digestOf("never uploaded"));
    const QList<ModifyResult> results = store.modify({one, missing, two}, {});
    ASSERT_EQ(results.size(), 3);
    one.changeTag = savedTag(results[0]);
    EXPECT_EQ(results[1].status, ModifyResult::Status::assetMissing);
    two.changeTag = savedTag(results[2]);
    EXPECT_TRUE(store.fetchRecords({missing.name}).isEmpty());

    // The asset stays while a live record refers to it.
    savedTag(store.modify({}, {one.id()}).value(0));
    EXPECT_TRUE(store.hasAsset(digest));
    savedTag(store.modify({}, {two.id()}).value(0));
    EXPECT_FALSE(store.hasAsset(digest));
}

TYPED_TEST_P(RecordStoreContract, RecordsAreFoundByNameAndByParent)
{
    RecordStore &store = *this->first;
    SyncRecord item = itemRecord(QStringLiteral("item"));
    // Every kind of value survives the store.
    item.values.insert(QStringLiteral("characterCount"), SyncValue::integer(-9'000'000'000));
    item.values.insert(QStringLiteral("ratio"), SyncValue::real(0.1));
    item.values.insert(QStringLiteral("flag"), SyncValue::boolean(true));
    item.values.insert(QStringLiteral("firstCopiedAt"),
                       SyncValue::date(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1, 250), Qt::UTC)));
    item.values.insert(QStringLiteral("id"), SyncValue::uuid(QUuid::createUuid()));
    item.raiseColumnTime(u"title", 1'772'874'301'250'000'123);
    const auto child = [&](const QString &title) {
        return titledRecord(QStringLiteral("itemRepresentations"), title, item.name);
    };
    const SyncRecord first = child(QStringLiteral("one"));
    const SyncRecord second = child(QStringLiteral("two"));
    const SyncRecord gone = child(QStringLiteral("gone"));
    const SyncRecord other = titledRecord(QStringLiteral("itemRepresentations"), QStringLiteral("other"),
                                          itemRecord(QStringLiteral("other")).name);
    const QList<ModifyResult> results = store.modify({item, first, second, gone, other}, {});
    ASSERT_EQ(results.size(), 5);
    savedTag(store.modify({}, {gone.id()}).value(0));

    const QList<SyncRecord> named =
        store.fetchRecords({item.name, first.name, gone.name, QStringLiteral("x:pinboards")});
    ASSERT_EQ(named.size(), 2);
    const auto byName = [](const QList<SyncRecord> &records, const QString &name) {
        return *std::find_if(records.cbegin(), records.cend(), [&](const SyncRecord &r) { return r.name == name; });
    };
    EXPECT_EQ(byName(named, item.name), asStored(item, *results[0].changeTag));
    EXPECT_EQ(byName(named, first.name), asStored(first, *results[1].changeTag));

    QStringList children;
    for (const SyncRecord &record : store.fetchChildren(item.name))
        children.append(record.name);
    children.sort();
    QStringList expected{first.name, second.name};
    expected.sort();
    EXPECT_EQ(children, expected);
    EXPECT_TRUE(store.fetchChildren(QStringLiteral("nobody:clipboardItems")).isEmpty());
}

TYPED_TEST_P(RecordStoreContract, RecordsSeenAtTagsAreLocatedWithoutTheirBodies)
{
    RecordStore &store = *this->first;
    const SyncRecord edited = itemRecord(QStringLiteral("edited"));
    const SyncRecord deleted = itemRecord(QStringLiteral("deleted"));
    const SyncRecord kept = itemRecord(QStringLiteral("kept"));
    const ChangeTag editedAt = saveNew(store, edited);
    const ChangeTag deletedAt = saveNew(store, deleted);
    const ChangeTag keptAt = saveNew(store, kept);
    const ChangeTag editedNow =
        savedTag(store.modify({withTag(retitled(edited, QStringLiteral("again")), editedAt)}, {}).value(0));
    const ChangeTag tombstone = savedTag(store.modify({}, {deleted.id()}).value(0));

    const QUuid epoch = store.ensureZone();
    const SeenRecords located = this->second->locate({{edited.name, editedAt},
                                                      {deleted.name, deletedAt},
                                                      {kept.name, keptAt},
                                                      {QStringLiteral("never:clipboardItems"), editedNow},
                                                      {kept.name, editedNow}});
    EXPECT_EQ(located.epoch, epoch);
    ASSERT_EQ(located.records.size(), 5);
    const auto expect = [&](int index, std::optional<ChangeTag> tag, std::optional<QString> holder) {
        SCOPED_TRACE(index);
        EXPECT_EQ(located.records[index].tag, tag);
        EXPECT_EQ(located.records[index].holderOfTag, holder);
    };
    // Moved on: its tag left behind, held by no one.
    expect(0, editedNow, std::nullopt);
    expect(1, tombstone, std::nullopt);
    expect(2, keptAt, kept.name);
    // Never there; a tag another record holds.
    expect(3, std::nullopt, edited.name);
    expect(4, keptAt, edited.name);

    EXPECT_EQ(store.locate({}).epoch, epoch);
    EXPECT_TRUE(store.locate({}).records.isEmpty());
    this->harness.deleteZone();
    try {
        store.locate({{kept.name, keptAt}});
        ADD_FAILURE() << "located in a zone that is gone";
    } catch (const RecordStoreError &error) {
        EXPECT_EQ(error.kind(), RecordStoreError::Kind::zoneNotFound);
    }
}

// Each change comes with the digest of the body the server keeps for it: a
// save's and a deletion's when confirmed, every change of a page when
// fetched, and the record's body now when located. Another version at the
// same tag would differ.
TYPED_TEST_P(RecordStoreContract, EachChangeIsSeenWithTheDigestOfTheBodyKept)
{
    RecordStore &store = *this->first;
    const SyncRecord record = itemRecord(QStringLiteral("made"));
    const SyncRecord other = itemRecord(QStringLiteral("deleted"));
    const QList<ModifyResult> made = store.modify({record, other}, {});
    ASSERT_EQ(made.size(), 2);
    const QList<ModifyResult> changed =
        store.modify({withTag(retitled(record, QStringLiteral("edited")), savedTag(made[0]))}, {other.id()});
    ASSERT_EQ(changed.size(), 2);
    const SeenRecord edited{record.name, savedTag(changed[0]), changed[0].digest};
    const SeenRecord tombstone{other.name, savedTag(changed[1]), changed[1].digest};
    const QSet<QByteArray> digests{made[0].digest, made[1].digest, edited.digest, tombstone.digest};
    EXPECT_EQ(digests.size(), 4);
    EXPECT_FALSE(digests.contains(QByteArray()));
    // A deletion of a deleted record: the tombstone's tag and digest.
    const ModifyResult again = store.modify({}, {other.id()}).value(0);
    EXPECT_EQ(again.changeTag, tombstone.tag);
    EXPECT_EQ(again.digest, tombstone.digest);

    QList<SeenRecord> fetched = this->fetchAll(*this->second, {}, 1).seen;
    fetched.removeIf([&](const SeenRecord &seen) { return seen.name != record.name && seen.name != other.name; });
    EXPECT_TRUE((fetched == QList<SeenRecord>{edited, tombstone}));

    const SeenRecords located =
        this->second->locate({{record.name, savedTag(made[0])}, edited, tombstone, {QStringLiteral("never"), 1}});
    ASSERT_EQ(located.records.size(), 4);
    EXPECT_EQ(located.records[0].digest, edited.digest);
    EXPECT_EQ(located.records[1].digest, edited.digest);
    EXPECT_EQ(located.records[2].digest, tombstone.digest);
    EXPECT_EQ(located.records[3].digest, std::nullopt);
}

TYPED_TEST_P(RecordStoreContract, AnotherMachinesChangeReachesASubscriber)
{
    RecordStore &first = *this->first;
    RecordStore &second = *this->second;
    int notified = 0;
    TimerHandle subscription = first.subscribe([&notified] { ++notified; });

    // Its own change is not announced to it; the other machine's is.
    saveNew(first, itemRecord(QStringLiteral("own")));
    saveNew(second, itemRecord(QStringLiteral("theirs")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified > 0; }, 60'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 1);

    // After the subscription ends, nothing more arrives.
    subscription.cancel();
    saveNew(second, itemRecord(QStringLiteral("later")));
    int unsubscribedCalls = 0;
    TimerHandle other = second.subscribe([&unsubscribedCalls] { ++unsubscribedCalls; });
    saveNew(first, itemRecord(QStringLiteral("marker")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return unsubscribedCalls > 0; }, 60'000));
    EXPECT_EQ(notified, 1);
}

TYPED_TEST_P(RecordStoreContract, CancelEndsACallInFlight)
{
    RecordStore &store = *this->first;
    const SyncRecord record = itemRecord(QStringLiteral("cancelled"));
    this->harness.blockModify();
    std::optional<RecordStoreError::Kind> failure;
    std::thread call([&] {
        try {
            store.modify({record}, {});
        } catch (const RecordStoreError &error) {
            failure = error.kind();
        }
    });
    this->harness.waitUntilModifyBlocked();
    store.cancel();
    call.join();
    this->harness.unblockModify();
    EXPECT_EQ(failure, RecordStoreError::Kind::cancelled);

    // Nothing of it was stored, and the store works on.
    EXPECT_TRUE(store.fetchRecords({record.name}).isEmpty());
    saveNew(store, record);
    EXPECT_EQ(store.fetchRecords({record.name}).size(), 1);
}

REGISTER_TYPED_TEST_SUITE_P(RecordStoreContract, ConflictsReturnTheServersCopy,
                            DeletionsLeaveTombstonesThatOnlyAnUntaggedSaveRevives,
                            EachChangeOfACallSeesTheChangesBeforeIt, ARecordNoMachineCouldReadIsNotStored,
                            TokensListEveryCommittedChangeOnceInOrder, APageStopsBeforeItsBodiesPassTheirBound,
                            AnEpochChangeShowsInTheToken, AssetsDeduplicateAndGoWithTheirLastRecord,
                            RecordsAreFoundByNameAndByParent, RecordsSeenAtTagsAreLocatedWithoutTheirBodies,
                            EachChangeIsSeenWithTheDigestOfTheBodyKept, AnotherMachinesChangeReachesASubscriber,
                            CancelEndsACallInFlight);

} // namespace quorin::testing
