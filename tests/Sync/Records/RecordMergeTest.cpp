/*
 * Checks how outgoing records are built from local rows and how incoming records merge with the
 * known server copy and the local row. OutgoingRecordTest runs a SyncReplica over an in-memory
 * store and server, writes through its repository, reads back the row and its metadata, and passes
 * them to buildOutgoingRecord. The known record passed in decides which column times rise and
 * whether anything changed. The merge tests call mergeIncomingRecord directly with hand-built
 * pinboard records and rows, where K is the known record, R the incoming one, and columnsToWrite
 * lists the columns the row takes from R.
 */
#include "Sync/Exchange/SyncReplica.h"

#include "Sync/Records/OutgoingRecordBuilder.h"
#include "Sync/Records/RecordMerge.h"

#include "support/QtPrinters.h"

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

// Dereferences the lookup, so only a registered type may be passed.
const SyncTable &table(const char *type)
{
    return *SyncTable::forRecordType(QString::fromLatin1(type));
}

// ---------------------------------------------------------------- records built from rows

class OutgoingRecordTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    // Declared after server and built from it, so member order guarantees the server exists first.
    SyncReplica replica{std::make_shared<MemoryRecordStore>(server), 1000ns};

    // Reads the sync metadata for a record name, then the row it names through its type and pk,
    // inside the replica's connection; both results are dereferenced, so the record and its row
    // must exist.
    std::pair<LocalRow, RecordMetadata> rowOf(const QString &name)
    {
        return replica.inspect([&](Connection &c) {
            const RecordMetadata metadata = *SyncMetadata::record(c, name);
            return std::pair(*SyncRows::read(c, *SyncTable::forRecordType(metadata.type), metadata.pk, std::nullopt),
                             metadata);
        });
    }

    // Builds from the current row and its column times, with an optional known record to compare
    // against; only the record is kept, not the changed flag.
    SyncRecord build(const QString &name, const std::optional<SyncRecord> &known = std::nullopt)
    {
        const auto [row, metadata] = rowOf(name);
        return buildOutgoingRecord(*SyncTable::forRecordType(metadata.type), name, row, known, metadata.times).record;
    }
};

TEST_F(OutgoingRecordTest, ANewItemHasItsNonNullValuesEighteenColumnTimesAndNoParent)
{
    const auto id = replica.repository.upsertByHash(textContent(u"hello"_qs), std::nullopt, replica.now());
    const QString name = itemName(id);
    const SyncRecord record = build(name);
    // The metadata's modifiedAt is the time every column and the record itself are expected to
    // carry.
    const qint64 time = replica.metadata(name)->modifiedAt;

    EXPECT_EQ(record.name, name);
    EXPECT_EQ(record.name, id.rawIdentifier() + u":clipboardItems"_qs); // the key in lower case
    EXPECT_EQ(record.type, u"clipboardItems"_qs);
    EXPECT_FALSE(record.parentName.has_value());
    // A new record has not been saved to the server, so it has no change tag.
    EXPECT_FALSE(record.changeTag.has_value());
    EXPECT_EQ(record.recordTime(), time);
    // NULL columns (name, summary, the link columns, the source) have no value.
    QStringList valued;
    // Every column gets a time, even a NULL one, but only non-NULL columns appear in values,
    // collected in table order.
    for (const SyncColumn &column : table("clipboardItems").columns()) {
        EXPECT_EQ(record.columnTime(QString(column.name)), time) << column.name.data();
        if (record.values.contains(QString(column.name)))
            valued << QString(column.name);
    }
    EXPECT_EQ(valued, (QStringList{u"id"_qs, u"contentHash"_qs, u"kind"_qs, u"preview"_qs, u"textContent"_qs,
                                   u"characterCount"_qs, u"byteSize"_qs, u"firstCopiedAt"_qs, u"lastCopiedAt"_qs,
                                   u"copyCount"_qs}));
    EXPECT_EQ(record.value(u"kind"_qs), SyncValue::text(u"text"_qs));
}

TEST_F(OutgoingRecordTest, ARepresentationCarriesAnAssetItsDigestAndItsItemAsParent)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\nsome image", 18);
    // An image item creates a representation whose bytes go into its data column.
    const auto id = replica.repository.upsertByHash(imageContent(bytes), std::nullopt, replica.now());
    const ItemRepresentation representation = replica.repository.representations(id).front();
    const SyncRecord record =
        build(SyncRecord::recordName(representation.id().rawIdentifier(), u"itemRepresentations"_qs));

    // The representation's parent is its item's record name.
    EXPECT_EQ(record.parentName, itemName(id));
    ASSERT_TRUE(record.assets.contains(u"data"_qs));
    // data travels as an asset reference of digest and size, and the same 32-byte digest appears
    // as the data_hash value, while data itself is not a value.
    EXPECT_EQ(record.assets[u"data"_qs], (AssetReference{SyncRows::digest(bytes), bytes.size()}));
    EXPECT_EQ(record.value(u"data_hash"_qs), SyncValue::bytes(SyncRows::digest(bytes)));
    EXPECT_EQ(record.value(u"data_hash"_qs)->toBytes()->size(), 32);
    EXPECT_FALSE(record.values.contains(u"data"_qs));
}

TEST_F(OutgoingRecordTest, AnEntryHasNoParent)
{
    const auto id = replica.repository.upsertByHash(textContent(u"pinned"_qs), std::nullopt, replica.now());
    const Pinboard board = replica.repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    replica.repository.addToPinboard(id, board.id());
    // Reads the one pinboardEntries record name; first() is dereferenced, so adding to the
    // pinboard must have recorded an entry.
    const QString entry = replica.inspect([](Connection &c) {
        return *c.query(R"(SELECT "name" FROM "sync_records" WHERE "type" = 'pinboardEntries')")
                    .first([](const Row &r) { return r.text(0); });
    });
    EXPECT_FALSE(build(entry).parentName.has_value());
}

TEST_F(OutgoingRecordTest, ARenameRaisesOnlyTheNameTimeAndTheRecordTime)
{
    const auto id = replica.repository.upsertByHash(textContent(u"hello"_qs), std::nullopt, replica.now());
    const QString name = itemName(id);
    // known stands for the copy last sent, given change tag 1.
    SyncRecord known = build(name);
    known.changeTag = 1;
    // Advancing the clock an hour makes the rename's time strictly later than known's.
    replica.clock->advance(1h);
    replica.repository.renameItem(id, u"Greeting"_qs);
    const OutgoingRecord renamed = [&] {
        const auto [row, metadata] = rowOf(name);
        return buildOutgoingRecord(table("clipboardItems"), name, row, known, metadata.times);
    }();
    const qint64 time = replica.metadata(name)->modifiedAt;
    EXPECT_TRUE(renamed.changed);
    EXPECT_GT(time, known.recordTime());
    EXPECT_EQ(renamed.record.recordTime(), time);
    EXPECT_EQ(renamed.record.value(u"name"_qs), SyncValue::text(u"Greeting"_qs));
    for (const SyncColumn &column : table("clipboardItems").columns()) {
        const QString columnName(column.name);
        // Only name takes the new time; every other column keeps known's, so a rename claims no
        // newer values for unchanged columns.
        EXPECT_EQ(renamed.record.columnTime(columnName), columnName == u"name"_qs ? time : known.columnTime(columnName))
            << column.name.data();
    }
    // Built again without a change, it is unchanged and not sent.
    const auto [row, metadata] = rowOf(name);
    // With the renamed record as known, now tagged 2, building from the same row finds nothing to
    // send.
    SyncRecord sent = renamed.record;
    sent.changeTag = 2;
    EXPECT_FALSE(buildOutgoingRecord(table("clipboardItems"), name, row, sent, metadata.times).changed);
}

// ---------------------------------------------------------------- the merge

// A pinboard record: its name and colour, each at its own time.
SyncRecord pinboardRecord(const QString &pk, const QString &name, qint64 nameTime, const QString &color,
                          qint64 colorTime, ChangeTag tag)
{
    SyncRecord record;
    record.type = u"pinboards"_qs;
    record.name = SyncRecord::recordName(pk, record.type);
    record.changeTag = tag;
    // id and position get time 1, below every time the merge cases use, so only name and colorHex
    // compete.
    setColumn(record, u"id"_qs, SyncValue::text(pk), 1);
    setColumn(record, u"position"_qs, SyncValue::integer(0), 1);
    setColumn(record, u"name"_qs, SyncValue::text(name), nameTime);
    setColumn(record, u"colorHex"_qs, SyncValue::text(color), colorTime);
    return record;
}

// Holds the same four columns; the row carries no times, and the cases pass them separately.
LocalRow pinboardRow(const QString &pk, const QString &name, const QString &color)
{
    LocalRow row;
    row.columns = {{u"id"_qs, SyncValue::text(pk)},
                   {u"name"_qs, SyncValue::text(name)},
                   {u"colorHex"_qs, SyncValue::text(color)},
                   {u"position"_qs, SyncValue::integer(0)}};
    return row;
}

TEST(RecordMerge, EachColumnByItsTimesAndTheUnconfirmedLocalEdits)
{
    const QString pk = u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_qs;
    // K holds both columns at time 100 with change tag 1.
    const SyncRecord known = pinboardRecord(pk, u"Known"_qs, 100, u"#000000"_qs, 100, 1);
    struct Case {
        const char *name;
        SyncRecord incoming;
        LocalRow local;
        ColumnTimes localTimes; // the row's column times
        QStringList written;    // columns the row takes from R
        QString mergedName;
    };
    const Case cases[] = {
        // (c) no local edit: the row takes R's values.
        {"incoming change",
         pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Known"_qs, u"#000000"_qs),
         {100, {}},
         {u"name"_qs},
         u"Theirs"_qs},
        // (a) R's column is older than K's: K's value stays in R, and the row
        // keeps its own.
        {"older incoming column",
         pinboardRecord(pk, u"Stale"_qs, 50, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Known"_qs, u"#000000"_qs),
         {100, {}},
         {},
         u"Known"_qs},
        // (b) an unconfirmed local edit newer than R's column survives...
        {"newer local edit",
         pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Mine"_qs, u"#000000"_qs),
         {100, {{u"name"_qs, 300}}},
         {},
         u"Theirs"_qs},
        // ... and an older one takes R's value, which the next save could
        // never overwrite.
        {"older local edit",
         pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Mine"_qs, u"#000000"_qs),
         {100, {{u"name"_qs, 150}}},
         {u"name"_qs},
         u"Theirs"_qs},
        // ... also when another column changed here after R's: each column
        // goes by its own time, not the row's.
        {"older local edit, later change of another column",
         pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Mine"_qs, u"#FFFFFF"_qs),
         {100, {{u"name"_qs, 150}, {u"colorHex"_qs, 300}}},
         {u"name"_qs},
         u"Theirs"_qs},
        // Another column's edit stays while R's change applies.
        {"edits of two columns",
         pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 100, 2),
         pinboardRow(pk, u"Known"_qs, u"#FFFFFF"_qs),
         {100, {{u"colorHex"_qs, 150}}},
         {u"name"_qs},
         u"Theirs"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row time is the latest of the base and the row's own column times: base 100 with
        // colorHex at 300 gives 300.
        qint64 rowTime = c.localTimes.base;
        for (const qint64 time : c.localTimes.own)
            rowTime = std::max(rowTime, time);
        const MergeOutcome outcome =
            mergeIncomingRecord(table("pinboards"), c.incoming, known, c.local, rowTime, c.localTimes);
        EXPECT_EQ(outcome.columnsToWrite, c.written);
        EXPECT_EQ(outcome.merged.value(u"name"_qs), SyncValue::text(c.mergedName));
        // The merged record keeps R's change tag and a record time no earlier than the later of
        // K's and the row's.
        EXPECT_EQ(outcome.merged.changeTag, c.incoming.changeTag);
        EXPECT_GE(outcome.merged.recordTime(), std::max(known.recordTime(), rowTime));
    }
}

TEST(RecordMerge, WithoutKOrWithoutARowEverythingNewerIsWritten)
{
    const QString pk = u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_qs;
    // Both name and colorHex at time 200, with tag 2.
    const SyncRecord incoming = pinboardRecord(pk, u"Theirs"_qs, 200, u"#000000"_qs, 200, 2);
    // No row: every column.
    EXPECT_EQ(mergeIncomingRecord(table("pinboards"), incoming, std::nullopt, std::nullopt, -1, {-1, {}})
                  .columnsToWrite.size(),
              4);
    // A row but no K (a save whose reply was lost): a local value not older
    // than R's stays, an older one takes R's, an equal one needs no write.
    const LocalRow local = pinboardRow(pk, u"Mine"_qs, u"#FFFFFF"_qs);
    // At row time 300 both local columns are newer than R's 200, so nothing is written.
    EXPECT_EQ(mergeIncomingRecord(table("pinboards"), incoming, std::nullopt, local, 300, {300, {}}).columnsToWrite,
              QStringList());
    // At 100 name and colorHex are older than R's 200 and take R's values; id and position, at
    // time 1 in R, are not written.
    EXPECT_EQ(mergeIncomingRecord(table("pinboards"), incoming, std::nullopt, local, 100, {100, {}}).columnsToWrite,
              (QStringList{u"name"_qs, u"colorHex"_qs}));
}

} // namespace
} // namespace quorin::testing
