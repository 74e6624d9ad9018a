/*
 * Builds the exception's message once, at construction, from the table, the column position, the
 * column name and the detail.
 */
#include "Domain/RowDecodingError.h"

namespace quorin {

namespace {

std::string message(const QString &table, int column, const QString &columnName, const QString &detail)
{
    // A negative column stands for the whole row, so the message names no column.
    if (column < 0)
        return QStringLiteral("Cannot decode a row of %1: %2").arg(table, detail).toStdString();
    return QStringLiteral("Cannot decode column %1 (\"%2\".\"%3\"): %4")
        .arg(QString::number(column), table, columnName, detail)
        .toStdString();
}

} // namespace

RowDecodingError::RowDecodingError(Kind kind, const QString &table, int column, const QString &columnName,
                                   const QString &detail)
    : std::runtime_error(message(table, column, columnName, detail))
    , m_kind(kind)
    , m_column(column)
{}

} // namespace quorin
