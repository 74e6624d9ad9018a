/*
 * Reads the current result row of a statement through SQLite's column functions, converting each
 * column only when it is asked for. The views and pointers SQLite returns stay valid only until
 * the statement steps or the column is read as another type.
 */
#include "Database/Row.h"

#include <sqlite3.h>

namespace quorin {

int Row::columnCount() const
{
    // This is 0 when the statement has no row at hand, unlike sqlite3_column_count.
    return sqlite3_data_count(m_statement);
}

QString Row::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

std::optional<int> Row::columnIndex(QStringView name) const
{
    // Compares case-insensitively with every column name. The first match wins, so with two
    // columns named "id" the leftmost one is returned.
    const int count = sqlite3_column_count(m_statement);
    for (int column = 0; column < count; ++column) {
        if (QString::fromUtf8(sqlite3_column_name(m_statement, column)).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return std::nullopt;
}

ColumnType Row::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_TEXT:
        return ColumnType::text;
    case SQLITE_BLOB:
        return ColumnType::blob;
    // Also covers SQLITE_NULL.
    default:
        return ColumnType::null;
    }
}

bool Row::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Row::integer(int column) const
{
    // SQLite converts the value, so a NULL reads as 0 here.
    return sqlite3_column_int64(m_statement, column);
}

double Row::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString Row::text(int column) const
{
    // The text is fetched before the byte count, as SQLite requires for the count to be the UTF-8
    // length. A NULL column gives a null QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return {};
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray Row::bytes(int column) const
{
    return bytesView(column).toByteArray();
}

QByteArrayView Row::bytesView(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // A NULL or empty blob both give an empty view over a literal, never one with a null pointer.
    if (!data || size == 0)
        return QByteArrayView("", 0);
    return QByteArrayView(data, size);
}

DatabaseValue Row::value(int column) const
{
    switch (type(column)) {
    case ColumnType::integer:
        return integer(column);
    case ColumnType::real:
        return real(column);
    case ColumnType::text:
        return text(column);
    case ColumnType::blob:
        return bytes(column);
    case ColumnType::null:
        // NULL leaves the switch and becomes monostate.
        break;
    }
    return {};
}

} // namespace quorin
