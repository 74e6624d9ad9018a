/*
 * Implements the column set rule and the fixed order of values that settles ties between equal
 * times. setColumn first asks holdsNewer whether the record's stored column time, or an equal time
 * with a greater held value under compareValues, beats the write. Only if it does not, the write
 * stores a scalar, stores an asset with its digest, or removes the column for NULL. Any change
 * then goes through changed, which raises both the column time and the record time. compareValues
 * orders first by variant alternative, so NULL comes before a scalar and a scalar before an asset,
 * then by scalar type and value, and then by digest and size.
 */
#include "Sync/Records/SetRule.h"

#include <bit>

namespace quorin {

namespace {

// Stores a change of `column` and raises its times.
SetOutcome changed(SyncRecord &record, const QString &column, qint64 time)
{
    // Both raises only grow the stored time, so a change written at an older time leaves the
    // record time where it was.
    record.raiseColumnTime(column, time);
    record.raiseRecordTime(time);
    return SetOutcome::changed;
}

// The value `record` holds for `column`: its asset, its value, or NULL.
ColumnValue heldValue(const SyncRecord &record, const QString &column)
{
    // Assets are looked up before values, so a column with an asset under its name reads as that
    // asset even if a value of the same name exists.
    const auto asset = record.assets.constFind(column);
    if (asset != record.assets.cend())
        return *asset;
    const auto value = record.values.constFind(column);
    if (value != record.values.cend())
        return *value;
    return {};
}

// Returns -1, 0 or 1 using only operator<, so any type that has operator< can be ordered here.
template<typename T>
int compared(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareScalars(const SyncValue &a, const SyncValue &b)
{
    // Values of different types are ordered by the numeric value of their type alone, whatever the
    // values themselves are, so every computer breaks such a tie the same way.
    if (a.type() != b.type())
        return compared(int(a.type()), int(b.type()));
    switch (a.type()) {
    case SyncValue::Type::text:
        return compared(*a.toText(), *b.toText());
    case SyncValue::Type::integer:
        return compared(*a.toInteger(), *b.toInteger());
    case SyncValue::Type::real: {
        const double x = *a.toReal(), y = *b.toReal();
        // With only operator< used, 0.0 and -0.0 compare equal, and so does a NaN against
        // anything. The bit comparison then separates them: 0.0 has bits 0 and -0.0 has only the
        // sign bit set, so 0.0 orders first.
        if (const int order = compared(x, y))
            return order;
        // Equal, or unordered (NaN): by their bits.
        return compared(std::bit_cast<quint64>(x), std::bit_cast<quint64>(y));
    }
    case SyncValue::Type::boolean:
        return compared(*a.toBoolean(), *b.toBoolean());
    case SyncValue::Type::date: {
        const QDateTime x = *a.toDate(), y = *b.toDate();
        // An invalid date orders before any valid one, and two invalid dates count as equal.
        if (x.isValid() != y.isValid())
            return x.isValid() ? 1 : -1;
        return x.isValid() ? compared(x.toMSecsSinceEpoch(), y.toMSecsSinceEpoch()) : 0;
    }
    case SyncValue::Type::bytes:
        return compared(*a.toBytes(), *b.toBytes());
    }
    return 0;
}

// The order of values in which a tie of times is decided.
int compareValues(const ColumnValue &a, const ColumnValue &b)
{
    // The variant index gives NULL (monostate, 0) < SyncValue (1) < AssetReference (2).
    if (a.index() != b.index())
        return compared(a.index(), b.index());
    if (const auto *scalar = std::get_if<SyncValue>(&a))
        return compareScalars(*scalar, std::get<SyncValue>(b));
    if (const auto *asset = std::get_if<AssetReference>(&a)) {
        const AssetReference &other = std::get<AssetReference>(b);
        if (const int order = compared(asset->digest, other.digest))
            return order;
        // Two assets with the same digest are ordered by size.
        return compared(asset->size, other.size);
    }
    return 0;
}

} // namespace

bool holdsNewer(const SyncRecord &record, const QString &column, const ColumnValue &value, qint64 time)
{
    // A missing column time reads as -1. Example: held time 10 holding integer 3, against a write
    // of integer 2 at time 10: the times tie, 3 orders after 2, so the record holds newer and the
    // write loses.
    const qint64 held = record.columnTime(column);
    return held > time || (held == time && compareValues(heldValue(record, column), value) > 0);
}

SetOutcome setColumn(SyncRecord &record, const QString &column, const ColumnValue &value, qint64 time)
{
    if (holdsNewer(record, column, value, time))
        return SetOutcome::unchanged;

    if (const auto *scalar = std::get_if<SyncValue>(&value)) {
        const auto stored = record.values.constFind(column);
        // An equal scalar returns unchanged without raising any time, even when `time` is later
        // than the stored one.
        if (stored != record.values.cend() && *stored == *scalar)
            return SetOutcome::unchanged;
        record.values.insert(column, *scalar);
        return changed(record, column, time);
    }

    const QString digestKey = SyncRecord::digestKey(column);
    if (const auto *asset = std::get_if<AssetReference>(&value)) {
        const auto storedDigest = record.values.constFind(digestKey);
        // A BLOB counts as equal by digest alone: the same digest with another size changes
        // nothing.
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
    // A NULL written where nothing was stored still stamps a column that has no time yet. An older
    // value arriving later then loses to it in holdsNewer. An existing time stays as it is.
    if (record.columnTime(column) < 0)
        record.raiseColumnTime(column, time);
    return SetOutcome::unchanged;
}

} // namespace quorin
