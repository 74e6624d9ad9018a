#include "Sync/Records/RecordMerge.h"

namespace quorin {

ColumnValue recordColumnValue(const SyncRecord &record, const SyncColumn &column)
{
    const QString name(column.name);
    if (column.kind == SyncColumnKind::blob) {
        const auto asset = record.assets.constFind(name);
        return asset == record.assets.cend() ? ColumnValue() : ColumnValue(*asset);
    }
    const auto value = record.values.constFind(name);
    return value == record.values.cend() ? ColumnValue() : ColumnValue(*value);
}

namespace {

// Two column values hold the same: BLOBs by their digest.
bool sameValue(const ColumnValue &a, const ColumnValue &b)
{
    const auto *assetA = std::get_if<AssetReference>(&a);
    const auto *assetB = std::get_if<AssetReference>(&b);
    if (assetA && assetB)
        return assetA->digest == assetB->digest;
    return a == b;
}

} // namespace

MergeOutcome mergeIncomingRecord(const SyncTable &table, SyncRecord incoming, const std::optional<SyncRecord> &known,
                                 const std::optional<LocalRow> &local, qint64 localTime, const ColumnTimes &localTimes)
{
    MergeOutcome outcome;
    SyncRecord &record = incoming;
    record.raiseRecordTime(localTime);

    if (!local) {
        for (const SyncColumn &column : table.columns())
            outcome.columnsToWrite << QString(column.name);
        outcome.merged = std::move(incoming);
        return outcome;
    }
    if (!known) {
        // A row the server's copy was never known for (its save's reply was
        // lost, or the metadata was made anew): a local value that differs
        // from R's is a change not sent yet, kept as (b) keeps one.
        for (const SyncColumn &column : table.columns()) {
            const QString name(column.name);
            const ColumnValue localValue = local->value(name);
            if (!sameValue(localValue, recordColumnValue(record, column))
                && holdsNewer(record, name, localValue, localTimes.of(name)))
                outcome.columnsToWrite << name;
        }
        outcome.merged = std::move(incoming);
        return outcome;
    }

    record.raiseRecordTime(known->recordTime());
    bool parentKeptLocal = false;
    for (const SyncColumn &column : table.columns()) {
        const QString name(column.name);
        const ColumnValue knownValue = recordColumnValue(*known, column);
        const ColumnValue localValue = local->value(name);
        bool keepLocal = false;
        if (setColumn(record, name, knownValue, known->columnTime(name)) == SetOutcome::changed)
            keepLocal = outcome.keptNewerValues = true; // (a) K's value is not older than R's
        else if (!sameValue(localValue, knownValue))
            keepLocal = !holdsNewer(record, name, localValue, localTimes.of(name)); // (b) an unconfirmed local edit
        if (keepLocal) {
            if (table.parentColumn() == column.name)
                parentKeptLocal = true;
            continue;
        }
        // (c) R's value, unless the row holds it already.
        if (!sameValue(localValue, recordColumnValue(record, column)))
            outcome.columnsToWrite << name;
    }
    if (parentKeptLocal)
        record.parentName = known->parentName;
    outcome.merged = std::move(incoming);
    return outcome;
}

} // namespace quorin
