#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;

namespace quorin {

// The one error of the SQLite access layer. It carries SQLite's result code and
// message and, where one was running, the statement's SQL text (never the
// values bound to it, which may be clipboard contents).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int extendedResultCode, const QString &message, const QString &sql = {});

    // The connection's current error message for `resultCode`.
    static DatabaseError fromConnection(sqlite3 *connection, int resultCode, const QString &sql = {});

    // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
    int resultCode() const noexcept { return m_extendedResultCode & 0xff; }
    // The extended result code (SQLITE_CONSTRAINT_FOREIGNKEY, ...).
    int extendedResultCode() const noexcept { return m_extendedResultCode; }
    // SQLite's own message, e.g. "database is locked".
    const QString &message() const noexcept { return m_message; }
    const QString &sql() const noexcept { return m_sql; }

    // "SQLite error 5: database is locked - while executing `BEGIN IMMEDIATE`"
    QString description() const { return QString::fromUtf8(what()); }

private:
    int m_extendedResultCode;
    QString m_message;
    QString m_sql;
};

} // namespace quorin
