/*
 * These tests check `setColumn`, which writes one column of a `SyncRecord` at a given time and
 * reports whether anything changed. Small builders make records with known column and record
 * times. A table of rows then checks the outcome, the value left, the column time and the record
 * time after each write. A second test checks asset columns, where a value counts as the same when
 * its digest matches, and the digest is stored as a value beside the asset.
 */
#include "Sync/Records/SetRule.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

const QString title = QStringLiteral("title");
const QString data = QStringLiteral("data");

// The digest is 32 copies of `fill`, so `asset('a', 999)` has the same digest as `asset('a')` and
// differs only in size.
AssetReference asset(char fill, qint64 size = 10)
{
    return {QByteArray(32, fill), size};
}

// A record whose title was set at 100 and whose latest write was at 200.
SyncRecord titledAt100()
{
    SyncRecord record;
    record.values.insert(title, SyncValue::text(QStringLiteral("old")));
    record.raiseColumnTime(title, 100);
    record.raiseRecordTime(200);
    return record;
}

// The same, with a time but no value for its name.
SyncRecord withNameTimeAt300()
{
    SyncRecord record = titledAt100();
    // The row that writes NULL to `name` at 400 uses this record and expects the column time to
    // stay 300, not rise to 400.
    record.raiseColumnTime(u"name", 300);
    return record;
}

// A record whose data asset was set at 100.
SyncRecord withAssetAt100()
{
    SyncRecord record;
    record.assets.insert(data, asset('a'));
    // The digest is stored under its own key as well as in the asset map, matching what
    // `setColumn` leaves after a change (checked below).
    record.values.insert(SyncRecord::digestKey(data), SyncValue::bytes(asset('a').digest));
    record.raiseColumnTime(data, 100);
    record.raiseRecordTime(100);
    return record;
}

TEST(SetRule, ColumnsChangeOnlyForNewerWritesOfOtherValues)
{
    struct Row {
        const char *name;
        SyncRecord record;
        QString column;
        ColumnValue value;
        qint64 time;
        SetOutcome outcome;
        std::optional<SyncValue> valueAfter; // of `column`
        qint64 columnTimeAfter;
        qint64 recordTimeAfter;
    };
    // Wraps UTF-8 literals as text values so the rows stay short.
    const auto text = [](const char *t) { return SyncValue::text(QString::fromUtf8(t)); };
    // Each row gives a starting record, one write, and the expected state after it. For example,
    // writing "new" at 150 over a title stamped 100 raises the column time to 150 but leaves the
    // record time at 200, because 150 is not larger.
    const Row rows[] = {
        {"an older write changes nothing", titledAt100(), title, text("new"), 99, SetOutcome::unchanged, text("old"),
         100, 200},
        {"an equal value changes nothing and moves no time", titledAt100(), title, text("old"), 300,
         SetOutcome::unchanged, text("old"), 100, 200},
        // Two computers may stamp the same time: the later value in the
        // shared order of values wins, whichever is set into which.
        {"a tie goes to the later value", titledAt100(), title, text("p-new"), 100, SetOutcome::changed, text("p-new"),
         100, 200},
        {"a tie keeps the later value held", titledAt100(), title, text("new"), 100, SetOutcome::unchanged, text("old"),
         100, 200},
        {"a tie keeps a value against NULL", titledAt100(), title, std::monostate(), 100, SetOutcome::unchanged,
         text("old"), 100, 200},
        {"a tie orders values by type first", titledAt100(), title, SyncValue::integer(1), 100, SetOutcome::changed,
         SyncValue::integer(1), 100, 200},
        {"a new value raises the column time, the record time only when larger", titledAt100(), title, text("new"), 150,
         SetOutcome::changed, text("new"), 150, 200},
        {"a new value after the record's time raises both", titledAt100(), title, text("new"), 300, SetOutcome::changed,
         text("new"), 300, 300},
        {"a value of another type is another value", titledAt100(), title, SyncValue::integer(1), 150,
         SetOutcome::changed, SyncValue::integer(1), 150, 200},
        {"the first write to a new record", SyncRecord(), title, text("new"), 0, SetOutcome::changed, text("new"), 0,
         0},
        {"NULL removes the value", titledAt100(), title, std::monostate(), 150, SetOutcome::changed, std::nullopt, 150,
         200},
        {"an older NULL removes nothing", titledAt100(), title, std::monostate(), 50, SetOutcome::unchanged,
         text("old"), 100, 200},
        {"NULL of a column without value or time records the time only", titledAt100(), QStringLiteral("name"),
         std::monostate(), 300, SetOutcome::unchanged, std::nullopt, 300, 200},
        {"NULL of a column without value keeps its time", withNameTimeAt300(), QStringLiteral("name"), std::monostate(),
         400, SetOutcome::unchanged, std::nullopt, 300, 200},
    };
    // Each row is copied, so `setColumn` changes only that copy's record, and every row starts
    // from its own fixture.
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setColumn(row.record, row.column, row.value, row.time), row.outcome);
        // `std::nullopt` here means the column holds no value at all, which is what a NULL write
        // leaves.
        EXPECT_EQ(row.record.value(row.column), row.valueAfter);
        EXPECT_EQ(row.record.columnTime(row.column), row.columnTimeAfter);
        EXPECT_EQ(row.record.recordTime(), row.recordTimeAfter);
    }
}

TEST(SetRule, BlobsCompareByDigest)
{
    const QString digestKey = SyncRecord::digestKey(data);

    // The same digest is the same value, whatever else the reference says.
    SyncRecord same = withAssetAt100();
    // Even at time 500, a reference with a matching digest changes nothing. The stored size stays
    // 10 and the column time stays 100.
    EXPECT_EQ(setColumn(same, data, asset('a', 999), 500), SetOutcome::unchanged);
    EXPECT_EQ(same.assets.value(data), asset('a'));
    EXPECT_EQ(same.columnTime(data), 100);

    SyncRecord changed = withAssetAt100();
    EXPECT_EQ(setColumn(changed, data, asset('b'), 500), SetOutcome::changed);
    EXPECT_EQ(changed.assets.value(data), asset('b'));
    EXPECT_EQ(changed.value(digestKey), SyncValue::bytes(asset('b').digest));
    EXPECT_EQ(changed.columnTime(data), 500);
    EXPECT_EQ(changed.recordTime(), 500);

    // NULL removes the asset and its digest, so that the same bytes set
    // again later count as a change and bring their asset back.
    SyncRecord removed = withAssetAt100();
    EXPECT_EQ(setColumn(removed, data, std::monostate(), 200), SetOutcome::changed);
    EXPECT_FALSE(removed.assets.contains(data));
    EXPECT_FALSE(removed.values.contains(digestKey));
    // This is a change only because the NULL at 200 also removed the digest value. With the digest
    // left in place, the same bytes would compare equal.
    EXPECT_EQ(setColumn(removed, data, asset('a'), 300), SetOutcome::changed);
    EXPECT_EQ(removed.assets.value(data), asset('a'));
}

} // namespace
} // namespace quorin
