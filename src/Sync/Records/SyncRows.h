#pragma once

#include "Sync/Records/SetRule.h"
#include "Sync/Records/SyncTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

class Connection;

// A mirrored row as the layer compares it with records: every column's
// value, a BLOB column as the digest and size of its bytes.
struct LocalRow {
    QMap<QString, ColumnValue> columns;

    ColumnValue value(const QString &column) const { return columns.value(column); }
};

// Reading the history's mirrored rows, inside a write of the history.
namespace SyncRows {

// The SHA-256 digest (32 bytes) of `bytes`, fed in chunks of 1 MiB.
QByteArray digest(QByteArrayView bytes);

// The row of `table` whose primary key is `pk`, or none. A BLOB is read and
// hashed only when `knownDigest` (its digest as last read) is none; the
// digest used is `digestUsed`'s. Throws DecodingError for a stored value that
// does not read as its column.
std::optional<LocalRow> read(Connection &connection, const SyncTable &table, const QString &pk,
                             const std::optional<QByteArray> &knownDigest, QByteArray *digestUsed = nullptr);

// The bytes of the row's BLOB column, or none without the row.
std::optional<QByteArray> blob(Connection &connection, const SyncTable &table, const QString &pk);

bool exists(Connection &connection, const SyncTable &table, const QString &pk);

// "<pk>:<type>" split; none for a name that is not a lower-case UUID, a
// colon and a mirrored table.
struct RecordName {
    QString pk;
    const SyncTable *table = nullptr;
};
std::optional<RecordName> parseName(const QString &name);

// The record name of the row that `column` (a foreign key) of `table`
// refers to: "<value>:<referenced table>".
QString referencedName(const QString &pk, QLatin1StringView referencedType);

} // namespace SyncRows

} // namespace quorin
