#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <libpq-fe.h>

#include <memory>
#include <optional>

namespace quorin {

// The type identifiers of the parameters Quorin binds.
namespace PostgresType {
inline constexpr Oid boolean = 16;
inline constexpr Oid bytea = 17;
inline constexpr Oid int8 = 20;
inline constexpr Oid int4 = 23;
inline constexpr Oid text = 25;
inline constexpr Oid uuid = 2950;
inline constexpr Oid byteaArray = 1001;
inline constexpr Oid textArray = 1009;
inline constexpr Oid int8Array = 1016;
} // namespace PostgresType

// One parameter in PostgreSQL's binary format (NULL when empty).
struct PostgresValue {
    std::optional<QByteArray> bytes;

    static PostgresValue null() { return {}; }
    static PostgresValue text(const QString &text) { return {text.toUtf8()}; }
    static PostgresValue bytea(const QByteArray &bytes) { return {bytes}; }
    static PostgresValue int8(qint64 value);
    static PostgresValue int4(qint32 value);
    static PostgresValue uuid(const QUuid &value);
    static PostgresValue byteaArray(const QList<QByteArray> &elements);
    static PostgresValue textArray(const QStringList &elements);
    // A text array whose elements without a value are NULL.
    static PostgresValue nullableTextArray(const QList<std::optional<QString>> &elements);
    static PostgresValue int8Array(const QList<qint64> &elements);
};

// A query's result, read in binary format. Readers throw RecordStoreError
// (failed) for a value that is not of the expected form.
class PostgresResult {
public:
    explicit PostgresResult(PGresult *result) : m_result(result) {}

    PGresult *get() const { return m_result.get(); }
    int rows() const { return PQntuples(m_result.get()); }
    // The number of rows an INSERT, UPDATE or DELETE changed.
    qint64 changedRows() const;

    bool isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    qint64 int8(int row, int column) const;
    qint32 int4(int row, int column) const;
    bool boolean(int row, int column) const;
    QUuid uuid(int row, int column) const;
    QList<QByteArray> byteaArray(int row, int column) const;

private:
    struct Clear {
        void operator()(PGresult *result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> m_result;
};

} // namespace quorin
