/*
 * Implements SyncRecord's names, field keys and times. Times live in `values` as integer
 * SyncValues, under the record time key or under the column time prefix followed by the column
 * name. timeAt reads a time, and raiseTimeAt writes one only when it is larger than the stored
 * time.
 */
#include "Sync/Records/SyncRecord.h"

#include "Sync/Records/SyncConstants.h"

namespace quorin {

namespace {

qint64 timeAt(const QMap<QString, SyncValue> &values, const QString &key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return -1;
    // A key that holds something other than an integer reads as having no time (-1), just like a
    // missing key.
    return found->toInteger().value_or(-1);
}

void raiseTimeAt(QMap<QString, SyncValue> &values, const QString &key, qint64 time)
{
    // Example: with 100 stored, raising to 90 keeps 100. With no time stored (-1), raising to 0
    // stores 0.
    if (time > timeAt(values, key))
        values.insert(key, SyncValue::integer(time));
}

} // namespace

QString SyncRecord::recordName(QStringView primaryKey, QStringView type)
{
    // Only the primary key is lower-cased; the type is appended exactly as given, so "ABC" and
    // "pinboards" give "abc:pinboards".
    return primaryKey.toString().toLower() + u':' + type.toString();
}

std::optional<SyncValue> SyncRecord::value(const QString &key) const
{
    const auto found = values.constFind(key);
    return found == values.cend() ? std::nullopt : std::optional(*found);
}

QString SyncRecord::columnTimeKey(QStringView column)
{
    return QLatin1StringView(SyncConstants::columnTimeKeyPrefix) + column.toString();
}

QString SyncRecord::digestKey(QStringView column)
{
    return column.toString() + QLatin1StringView(SyncConstants::digestKeySuffix);
}

qint64 SyncRecord::recordTime() const
{
    return timeAt(values, QLatin1StringView(SyncConstants::recordTimeKey));
}

qint64 SyncRecord::columnTime(QStringView column) const
{
    return timeAt(values, columnTimeKey(column));
}

void SyncRecord::raiseRecordTime(qint64 time)
{
    raiseTimeAt(values, QLatin1StringView(SyncConstants::recordTimeKey), time);
}

void SyncRecord::raiseColumnTime(QStringView column, qint64 time)
{
    raiseTimeAt(values, columnTimeKey(column), time);
}

QList<QByteArray> SyncRecord::assetDigests() const
{
    QList<QByteArray> digests;
    digests.reserve(assets.size());
    // Digests come out in the assets map's key order, one per BLOB column.
    for (const AssetReference &asset : assets)
        digests.append(asset.digest);
    return digests;
}

} // namespace quorin
