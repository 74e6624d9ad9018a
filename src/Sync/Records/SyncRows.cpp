/*
 * Reads mirrored rows through SQL statements built once per table. sqlFor fills a static map from
 * SyncTable::all() on first use, keyed by record type. read picks one of two statements. When the
 * caller passes the digest, the statement returns the BLOB's length in place of its bytes;
 * otherwise it returns the bytes and read hashes them. Result columns are read by index, and the
 * SELECT lists them in the table's column order, so index i is columns()[i]. parseName accepts
 * only names whose key is a lower-case UUID and whose type is a mirrored table.
 */
#include "Sync/Records/SyncRows.h"

#include "Core/Sha256Digest.h"
#include "Core/UuidText.h"
#include "Database/Connection.h"

#include <map>
#include <string>

namespace quorin::SyncRows {

namespace {

constexpr qsizetype hashChunk = 1024 * 1024;

std::string quoted(QLatin1StringView name)
{
    // Wraps a column or table name from SyncTable::all() in double quotes as an SQL identifier.
    return '"' + std::string(name.data(), size_t(name.size())) + '"';
}

// The statements on one table, built once.
struct TableSql {
    std::string selectWithBlob;    // every column, the BLOB's bytes included
    std::string selectWithoutBlob; // the BLOB's length in its place
    std::string selectBlob;
    std::string exists;
};

const TableSql &sqlFor(const SyncTable &table)
{
    // A function-local static: the map is built once, on the first call from any thread, and then
    // only read.
    static const std::map<QString, TableSql> statements = [] {
        std::map<QString, TableSql> all;
        for (const SyncTable &table : SyncTable::all()) {
            std::string withBlob, withoutBlob, blobColumn;
            for (const SyncColumn &column : table.columns()) {
                // The first column gets no separator, so the lists start without a leading comma.
                const std::string separator = withBlob.empty() ? "" : ", ";
                withBlob += separator + quoted(column.name);
                if (column.kind == SyncColumnKind::blob) {
                    withoutBlob += separator + "length(" + quoted(column.name) + ")";
                    // A table without a BLOB column leaves this empty, which leaves selectBlob
                    // empty and makes blob() return none.
                    blobColumn = quoted(column.name);
                } else {
                    withoutBlob += separator + quoted(column.name);
                }
            }
            // Example for a table with columns id and data (BLOB): selectWithoutBlob is SELECT
            // "id", length("data") FROM "main"."<type>" WHERE "id" = ?, with the primary key bound
            // to the placeholder.
            const std::string from = " FROM \"main\"." + quoted(table.recordType()) + " WHERE \"id\" = ?";
            all[QString(table.recordType())] = {"SELECT " + withBlob + from, "SELECT " + withoutBlob + from,
                                                blobColumn.empty() ? std::string() : "SELECT " + blobColumn + from,
                                                "SELECT 1" + from};
        }
        return all;
    }();
    // at() throws for a type not in the map. SyncTable's constructor is private and its instances
    // are built only in all(), so every table passed here has an entry.
    return statements.at(QString(table.recordType()));
}

} // namespace

QByteArray digest(QByteArrayView bytes)
{
    Sha256Digest sha;
    // Example: 2.5 MiB of bytes are fed as 1 MiB, 1 MiB and 0.5 MiB. Empty input feeds nothing and
    // finalizes the digest of no bytes.
    for (qsizetype offset = 0; offset < bytes.size(); offset += hashChunk)
        sha.update(bytes.sliced(offset, std::min(hashChunk, bytes.size() - offset)));
    // The hex text from the hasher is turned back into the 32 raw digest bytes.
    return QByteArray::fromHex(sha.finalizeHex().toLatin1());
}

std::optional<LocalRow> read(Connection &connection, const SyncTable &table, const QString &pk,
                             const std::optional<QByteArray> &knownDigest, QByteArray *digestUsed)
{
    const TableSql &sql = sqlFor(table);
    Cursor cursor = connection.query(std::string_view(knownDigest ? sql.selectWithoutBlob : sql.selectWithBlob), pk);
    // No row for the key gives none, not an empty LocalRow.
    if (!cursor.next())
        return std::nullopt;
    const Row row = cursor.row();
    LocalRow local;
    for (int index = 0; index < table.columns().size(); ++index) {
        const SyncColumn &column = table.columns()[index];
        const QString name(column.name);
        // NULL is checked before the BLOB kind, so a NULL BLOB becomes monostate and leaves
        // digestUsed untouched.
        if (row.isNull(index)) {
            local.columns.insert(name, std::monostate());
        } else if (column.kind == SyncColumnKind::blob) {
            AssetReference asset;
            if (knownDigest) {
                // With a known digest the bytes are never read or hashed. The digest is taken as
                // given, and the size is SQL length() of the column.
                asset.digest = *knownDigest;
                asset.size = row.integer(index);
            } else {
                const QByteArray bytes = row.bytes(index);
                asset.digest = digest(bytes);
                asset.size = bytes.size();
            }
            if (digestUsed)
                *digestUsed = asset.digest;
            local.columns.insert(name, asset);
        } else {
            local.columns.insert(name, *SyncValue::fromSql(row.value(index), column.kind));
        }
    }
    return local;
}

std::optional<QByteArray> blob(Connection &connection, const SyncTable &table, const QString &pk)
{
    const TableSql &sql = sqlFor(table);
    if (sql.selectBlob.empty())
        return std::nullopt;
    // Returns the first row's bytes. With no row, first() gives none.
    return connection.query(std::string_view(sql.selectBlob), pk).first([](const Row &row) { return row.bytes(0); });
}

bool exists(Connection &connection, const SyncTable &table, const QString &pk)
{
    return connection.query(std::string_view(sqlFor(table).exists), pk).next();
}

std::optional<RecordName> parseName(const QString &name)
{
    // The split is at the first colon; everything after it must be a record type.
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString pk = name.first(colon);
    const auto uuid = parseUuidText(pk);
    // Reformatting the parsed UUID in lower case must give back the exact text, so upper-case keys
    // and other spellings of the same UUID are rejected.
    if (!uuid || uuidTextLower(*uuid) != pk)
        return std::nullopt;
    const SyncTable *table = SyncTable::forRecordType(QStringView(name).sliced(colon + 1));
    if (!table)
        return std::nullopt;
    return RecordName{pk, table};
}

QString referencedName(const QString &pk, QLatin1StringView referencedType)
{
    // recordName lower-cases the key, so the reference's name matches the parent's own record name
    // whatever case the column stored.
    return SyncRecord::recordName(pk, QString(referencedType));
}

} // namespace quorin::SyncRows
