/*
 * Validates a record from the server by rebuilding it as the database row it would become and
 * running the record type's own decoder over that row. incomingRecordFault first checks the name,
 * type, time and id. It then converts each column's value to its SQL form, putting an empty byte
 * array wherever an asset is present, and passes the row to decodeAsRecord through
 * ValuesRowReader. Any conversion or decoding exception becomes a short fault text that names at
 * most a column. incomingAssetFault checks the downloaded bytes separately, once they arrive.
 */
#include "Sync/Records/IncomingRecordCheck.h"

#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"
#include "Domain/Pinboard.h"
#include "Domain/PinboardEntry.h"
#include "Domain/RowDecodingError.h"
#include "Domain/RowReader.h"
#include "Sync/Records/SyncRows.h"

namespace quorin {

namespace {

// The length of a SHA-256 digest in bytes. Both the record's digest value and its asset reference
// must have exactly this length.
constexpr qsizetype digestSize = 32;

// The record's values as a result row of its table.
class ValuesRowReader final : public RowReader {
public:
    explicit ValuesRowReader(QList<DatabaseValue> values) : m_values(std::move(values)) {}

    int columnCount() const override { return int(m_values.size()); }
    // A column counts as NULL only when it holds std::monostate. The typed reads below return an
    // empty or zero value for any other alternative rather than throwing.
    bool isNull(int column) const override { return std::holds_alternative<std::monostate>(m_values[column]); }
    QString text(int column) const override
    {
        const auto *text = std::get_if<QString>(&m_values[column]);
        return text ? *text : QString();
    }
    qint64 integer(int column) const override
    {
        const auto *integer = std::get_if<qint64>(&m_values[column]);
        return integer ? *integer : 0;
    }
    double real(int column) const override
    {
        const auto *real = std::get_if<double>(&m_values[column]);
        return real ? *real : 0.0;
    }
    QByteArray bytes(int column) const override
    {
        const auto *bytes = std::get_if<QByteArray>(&m_values[column]);
        return bytes ? *bytes : QByteArray();
    }

private:
    QList<DatabaseValue> m_values;
};

// Gives the wording of the fault when a value cannot be converted to its column's kind. Blob
// breaks out of the switch, as would any kind not listed, and reads as an asset.
QString kindText(SyncColumnKind kind)
{
    switch (kind) {
    case SyncColumnKind::text:
        return QStringLiteral("text");
    case SyncColumnKind::integer:
        return QStringLiteral("an integer");
    case SyncColumnKind::real:
        return QStringLiteral("a real number");
    case SyncColumnKind::boolean:
        return QStringLiteral("a truth value");
    case SyncColumnKind::date:
        return QStringLiteral("a date the history can store");
    case SyncColumnKind::uuid:
        return QStringLiteral("a lower-case UUID");
    case SyncColumnKind::blob:
        break;
    }
    return QStringLiteral("an asset");
}

// Reads the row with the record type's own decoder.
void decodeAsRecord(const SyncTable &table, const ValuesRowReader &row)
{
    // Dispatches on the table's record type, and any type other than the first three is decoded as
    // a pinboard entry. The decoded object is discarded, because only whether decoding throws
    // matters.
    const QLatin1StringView type = table.recordType();
    if (type == ClipboardItem::table().name())
        ClipboardItem::decode(row);
    else if (type == ItemRepresentation::table().name())
        ItemRepresentation::decode(row);
    else if (type == Pinboard::table().name())
        Pinboard::decode(row);
    else
        PinboardEntry::decode(row);
}

QString decodingFault(const SyncTable &table, const RowDecodingError &error)
{
    // An index from the error that falls outside the table's columns, such as -1, is shown as "?".
    // A column count mismatch names the record type instead of a column.
    const QString column = error.column() >= 0 && error.column() < table.columns().size()
                               ? QString(table.columns()[error.column()].name)
                               : QStringLiteral("?");
    switch (error.kind()) {
    case RowDecodingError::Kind::missingRequiredColumn:
        return QStringLiteral("the required column %1 is missing").arg(column);
    case RowDecodingError::Kind::dataCorrupted:
        return QStringLiteral("the column %1 holds no value it may hold").arg(column);
    case RowDecodingError::Kind::invalidDate:
        return QStringLiteral("the column %1 does not hold a date").arg(column);
    case RowDecodingError::Kind::invalidUuid:
        return QStringLiteral("the column %1 does not hold a UUID").arg(column);
    case RowDecodingError::Kind::columnCountMismatch:
        break;
    }
    return QStringLiteral("its values do not form a row of %1").arg(table.recordType());
}

std::optional<QString> assetFault(const SyncRecord &record, const SyncColumn &column)
{
    const QString name(column.name);
    const auto asset = record.assets.constFind(name);
    if (asset == record.assets.cend())
        return std::nullopt; // a NULL column; the decoder decides whether it may be
    // The digest lives among the record's values under the column's digest key, apart from the
    // asset reference. Both must agree and be 32 bytes long. The declared size is checked here,
    // and the real bytes later by incomingAssetFault.
    const std::optional<SyncValue> digestValue = record.value(SyncRecord::digestKey(name));
    const std::optional<QByteArray> digest = digestValue ? digestValue->toBytes() : std::nullopt;
    if (!digest || digest->size() != digestSize || asset->digest != *digest)
        return QStringLiteral("the column %1 has no 32-byte digest of its asset").arg(name);
    if (asset->size < 0 || asset->size > maximumAssetSize)
        return QStringLiteral("the asset of the column %1 is larger than %2 bytes").arg(name).arg(maximumAssetSize);
    return std::nullopt;
}

} // namespace

std::optional<QString> incomingRecordFault(const SyncRecord &record)
{
    // The rules run from the cheapest to a full decode, and the first rule that fails is the one
    // returned.
    const std::optional<SyncRows::RecordName> name = SyncRows::parseName(record.name);
    if (!name)
        return QStringLiteral("its name is not a lower-case UUID, a colon and a mirrored table");
    const SyncTable &table = *name->table;
    if (record.type != table.recordType())
        return QStringLiteral("its type is not the table its name names");
    // A negative record time counts as no modification time.
    if (record.recordTime() < 0)
        return QStringLiteral("it has no modification time");
    // The id must be present as text equal to the pk in the name. A missing id compares as nullopt
    // and fails too.
    if (record.value(QStringLiteral("id")) != std::optional(SyncValue::text(name->pk)))
        return QStringLiteral("its id is not the identifier in its name");

    QList<DatabaseValue> row;
    // The row is built in the table's column order, so its positions match the column indexes that
    // the decoder and decodingFault use.
    for (const SyncColumn &column : table.columns()) {
        const QString columnName(column.name);
        if (column.kind == SyncColumnKind::blob) {
            // A BLOB column may not carry an inline value: its content travels only as an asset
            // reference.
            if (record.values.contains(columnName))
                return QStringLiteral("the column %1 holds a value, not an asset").arg(columnName);
            if (const auto fault = assetFault(record, column))
                return fault;
            // The bytes come later; the decoder only sees that they are there.
            row.append(record.assets.contains(columnName) ? DatabaseValue(QByteArray("", 0)) : DatabaseValue());
            continue;
        }
        const std::optional<SyncValue> value = record.value(columnName);
        // An absent value becomes NULL, and whether NULL is allowed is left to the decoder.
        if (!value) {
            row.append(DatabaseValue());
            continue;
        }
        try {
            // Any exception thrown while converting to the column's kind is reported with the
            // kind's wording from kindText.
            row.append(value->toSql(column.kind));
        } catch (const std::exception &) {
            return QStringLiteral("the column %1 does not hold %2").arg(columnName, kindText(column.kind));
        }
    }
    try {
        // A RowDecodingError names its column by index through decodingFault. Any other exception
        // gets the generic wording.
        decodeAsRecord(table, ValuesRowReader(std::move(row)));
    } catch (const RowDecodingError &error) {
        return decodingFault(table, error);
    } catch (const std::exception &) {
        return QStringLiteral("its values do not form a row of %1").arg(table.recordType());
    }
    return std::nullopt;
}

std::optional<QString> incomingAssetFault(const AssetReference &asset, const QByteArray &bytes)
{
    // Runs on the downloaded bytes. A length over maximumAssetSize is refused before the digest is
    // computed.
    if (bytes.size() > maximumAssetSize)
        return QStringLiteral("its asset is larger than %1 bytes").arg(maximumAssetSize);
    if (SyncRows::digest(bytes) != asset.digest)
        return QStringLiteral("its asset's bytes do not have the asset's digest");
    return std::nullopt;
}

} // namespace quorin
