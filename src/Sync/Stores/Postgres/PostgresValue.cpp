#include "Sync/Stores/Postgres/PostgresValue.h"

#include "Sync/Stores/RecordStoreError.h"

#include <QtEndian>

#include <type_traits>

namespace quorin {

namespace {

void appendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// One-dimensional array, lower bound 1; an element without a value is NULL.
template<typename Element>
QByteArray binaryArray(Oid elementType, const QList<Element> &elements)
{
    constexpr bool nullable = std::is_same_v<Element, std::optional<QByteArray>>;
    QByteArray out;
    appendInt32(out, elements.isEmpty() ? 0 : 1); // dimensions
    appendInt32(out, nullable ? 1 : 0);           // whether NULLs may be there
    appendInt32(out, qint32(elementType));
    if (!elements.isEmpty()) {
        appendInt32(out, qint32(elements.size()));
        appendInt32(out, 1);
        for (const Element &element : elements) {
            if constexpr (nullable) {
                if (!element) {
                    appendInt32(out, -1);
                    continue;
                }
                appendInt32(out, qint32(element->size()));
                out.append(*element);
            } else {
                appendInt32(out, qint32(element.size()));
                out.append(element);
            }
        }
    }
    return out;
}

[[noreturn]] void unexpected(const char *what)
{
    throw RecordStoreError(
        RecordStoreError::Kind::failed,
        QStringLiteral("The sync server sent %1 of an unexpected form.").arg(QLatin1StringView(what)));
}

qint32 int32At(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || bytes.size() - offset < 4)
        unexpected("an array");
    return qFromBigEndian<qint32>(bytes.constData() + offset);
}

} // namespace

PostgresValue PostgresValue::int8(qint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return {bytes};
}

PostgresValue PostgresValue::int4(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return {bytes};
}

PostgresValue PostgresValue::uuid(const QUuid &value)
{
    return {value.toRfc4122()};
}

PostgresValue PostgresValue::byteaArray(const QList<QByteArray> &elements)
{
    return {binaryArray(PostgresType::bytea, elements)};
}

PostgresValue PostgresValue::textArray(const QStringList &elements)
{
    QList<QByteArray> encoded;
    encoded.reserve(elements.size());
    for (const QString &element : elements)
        encoded.append(element.toUtf8());
    return {binaryArray(PostgresType::text, encoded)};
}

PostgresValue PostgresValue::nullableTextArray(const QList<std::optional<QString>> &elements)
{
    QList<std::optional<QByteArray>> encoded;
    encoded.reserve(elements.size());
    for (const std::optional<QString> &element : elements)
        encoded.append(element ? std::optional(element->toUtf8()) : std::nullopt);
    return {binaryArray(PostgresType::text, encoded)};
}

PostgresValue PostgresValue::int8Array(const QList<qint64> &elements)
{
    QList<QByteArray> encoded;
    encoded.reserve(elements.size());
    for (const qint64 element : elements)
        encoded.append(*int8(element).bytes);
    return {binaryArray(PostgresType::int8, encoded)};
}

qint64 PostgresResult::changedRows() const
{
    return QByteArray(PQcmdTuples(m_result.get())).toLongLong();
}

QByteArray PostgresResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 PostgresResult::int8(int row, int column) const
{
    if (PQgetlength(m_result.get(), row, column) != 8)
        unexpected("a number");
    return qFromBigEndian<qint64>(PQgetvalue(m_result.get(), row, column));
}

qint32 PostgresResult::int4(int row, int column) const
{
    if (PQgetlength(m_result.get(), row, column) != 4)
        unexpected("a number");
    return qFromBigEndian<qint32>(PQgetvalue(m_result.get(), row, column));
}

bool PostgresResult::boolean(int row, int column) const
{
    if (PQgetlength(m_result.get(), row, column) != 1)
        unexpected("a truth value");
    return PQgetvalue(m_result.get(), row, column)[0] != 0;
}

QUuid PostgresResult::uuid(int row, int column) const
{
    if (PQgetlength(m_result.get(), row, column) != 16)
        unexpected("a UUID");
    return QUuid::fromRfc4122(QByteArrayView(PQgetvalue(m_result.get(), row, column), 16));
}

QList<QByteArray> PostgresResult::byteaArray(int row, int column) const
{
    const QByteArray array = bytes(row, column);
    const qint32 dimensions = int32At(array, 0);
    if (dimensions == 0)
        return {};
    if (dimensions != 1 || int32At(array, 4) != 0)
        unexpected("an array");
    const qint32 count = int32At(array, 12);
    if (count < 0)
        unexpected("an array");
    QList<QByteArray> elements;
    qsizetype offset = 20;
    for (qint32 i = 0; i < count; ++i) {
        const qint32 length = int32At(array, offset);
        offset += 4;
        if (length < 0 || array.size() - offset < length)
            unexpected("an array");
        elements.append(array.mid(offset, length));
        offset += length;
    }
    return elements;
}

} // namespace quorin
