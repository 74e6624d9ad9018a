#pragma once

#include "Database/DatabaseValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

struct sqlite3_stmt;

namespace quorin {

// The storage class of one value of a result row.
enum class ColumnType { integer, real, text, blob, null };

// The current result row of a statement, read by column position (0-based).
// A view: valid until the statement steps again or is released.
class Row {
public:
    explicit Row(sqlite3_stmt *statement) noexcept : m_statement(statement) {}

    int columnCount() const;
    QString columnName(int column) const;
    // The position of the column named `name` (ASCII case-insensitive, like
    // SQLite's own name lookup), or nothing when the row has no such column.
    std::optional<int> columnIndex(QStringView name) const;

    ColumnType type(int column) const;
    bool isNull(int column) const;
    // SQLite's conversions apply when the stored type differs: NULL reads as
    // 0, 0.0, a null QString and an empty QByteArray.
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;
    // The same bytes without a copy, valid as long as the row.
    QByteArrayView bytesView(int column) const;
    // The value in its own storage class.
    DatabaseValue value(int column) const;

private:
    sqlite3_stmt *m_statement;
};

} // namespace quorin
