#include "Sync/SetRule.h"

namespace quorin {

namespace {

// Stores a change of `column` and raises its times.
SetOutcome changed(SyncRecord &record, const QString &column, qint64 time)
{
    record.raiseColumnTime(column, time);
    record.raiseRecordTime(time);
    return SetOutcome::changed;
}

} // namespace

SetOutcome setColumn(SyncRecord &record, const QString &column, const ColumnValue &value, qint64 time)
{
    if (record.columnTime(column) > time)
        return SetOutcome::unchanged;

    if (const auto *scalar = std::get_if<SyncValue>(&value)) {
        const auto stored = record.values.constFind(column);
        if (stored != record.values.cend() && *stored == *scalar)
            return SetOutcome::unchanged;
        record.values.insert(column, *scalar);
        return changed(record, column, time);
    }

    const QString digestKey = SyncRecord::digestKey(column);
    if (const auto *asset = std::get_if<AssetReference>(&value)) {
        const auto storedDigest = record.values.constFind(digestKey);
        if (storedDigest != record.values.cend() && storedDigest->toBytes() == asset->digest)
            return SetOutcome::unchanged;
        record.assets.insert(column, *asset);
        record.values.insert(digestKey, SyncValue::bytes(asset->digest));
        return changed(record, column, time);
    }

    // NULL. The digest goes with its asset: a digest left behind would make
    // the same bytes, set again later, count as unchanged without an asset.
    if (record.values.remove(column) > 0)
        return changed(record, column, time);
    if (record.assets.remove(column) > 0) {
        record.values.remove(digestKey);
        return changed(record, column, time);
    }
    if (record.columnTime(column) < 0)
        record.raiseColumnTime(column, time);
    return SetOutcome::unchanged;
}

} // namespace quorin
