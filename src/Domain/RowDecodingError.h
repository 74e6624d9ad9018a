#pragma once

#include <QString>

#include <stdexcept>

namespace quorin {

// A result row that does not decode into its record. The whole fetch that
// read the row fails; no field is defaulted.
class RowDecodingError : public std::runtime_error {
public:
    enum class Kind {
        columnCountMismatch,   // the row has another number of columns than the record
        missingRequiredColumn, // NULL in a required column
        dataCorrupted,         // a kind name that names no kind
        invalidDate,           // a date text in neither stored form
        invalidUuid,           // identifier text that is not a UUID
    };

    // `column` is the position in the record's column list, -1 for the row.
    RowDecodingError(Kind kind, const QString &table, int column, const QString &columnName, const QString &detail);

    Kind kind() const noexcept { return m_kind; }
    int column() const noexcept { return m_column; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    int m_column;
};

} // namespace quorin
