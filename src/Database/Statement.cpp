/*
 * Wraps one sqlite3_stmt together with the TEXT and BLOB buffers its bindings point into without a
 * copy. Every bind goes through check(), which marks the statement dirty and turns a failing
 * SQLite code into a DatabaseError. reset() rewinds and clears bindings only when something
 * happened since the last reset. On destruction or move-assignment, release() resets the
 * statement, then either hands it and its emptied buffer vector back through the connection's
 * recycle() or finalizes it when it has no cache entry.
 */
#include "Database/Statement.h"

#include "Database/Connection.h"
#include "Database/DatabaseError.h"

#include <sqlite3.h>

#include <utility>

namespace quorin {

Statement::Statement(Connection *connection, sqlite3_stmt *statement, StatementCacheEntry *entry,
                     std::vector<QByteArray> buffers) noexcept
    : m_connection(connection)
    , m_statement(statement)
    , m_entry(entry)
    , m_boundBuffers(std::move(buffers))
{}

// The source is left with a null statement, so its destructor's release() returns at once.
Statement::Statement(Statement &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_entry(std::exchange(other.m_entry, nullptr))
    , m_boundBuffers(std::move(other.m_boundBuffers))
    , m_clean(other.m_clean)
{}

Statement &Statement::operator=(Statement &&other) noexcept
{
    // Self-assignment is skipped, since releasing first would hand away the very statement that is
    // meant to be kept.
    if (this != &other) {
        release();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_entry = std::exchange(other.m_entry, nullptr);
        m_boundBuffers = std::move(other.m_boundBuffers);
        m_clean = other.m_clean;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release() noexcept
{
    if (!m_statement)
        return;
    // Resetting first means the statement is handed back rewound and without bindings; clear()
    // leaves the buffer vector empty but keeps its capacity.
    reset();
    if (m_entry)
        m_connection->recycle(m_statement, m_entry, std::move(m_boundBuffers));
    else
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

void Statement::reset()
{
    // m_clean skips the SQLite calls when nothing was bound or stepped since the last reset.
    if (m_clean)
        return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    // The buffers are dropped only after SQLite has cleared the bindings that point into them.
    m_boundBuffers.clear();
    m_clean = true;
}

void Statement::checkArgumentCount(int count) const
{
    // For "INSERT INTO t(a, b) VALUES (?, ?)" expected is 2, so bind(name) with one argument
    // throws SQLITE_MISUSE; bind() has already reset, so the statement stays clean.
    const int expected = parameterCount();
    if (count != expected)
        throw DatabaseError(SQLITE_MISUSE,
                            QStringLiteral("wrong number of arguments: %1 given, %2 expected").arg(count).arg(expected),
                            sql());
}

void Statement::check(int resultCode)
{
    // The statement is marked dirty before the result is checked, so even a failed bind is undone
    // by the next reset.
    m_clean = false;
    if (resultCode != SQLITE_OK)
        throw DatabaseError::fromConnection(sqlite3_db_handle(m_statement), resultCode, sql());
}

void Statement::bindValue(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_statement, index));
}

void Statement::bindInteger(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void Statement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
}

void Statement::bindUtf8(int index, QByteArray utf8)
{
    if (utf8.isEmpty()) {
        // A zero-length static "" keeps empty text distinct from NULL, and no buffer needs to be
        // kept.
        check(sqlite3_bind_text(m_statement, index, "", 0, SQLITE_STATIC));
        return;
    }
    // The buffer stays alive in m_boundBuffers until the bindings are cleared,
    // so SQLite may use it without a copy.
    check(sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                              SQLITE_UTF8));
    m_boundBuffers.push_back(std::move(utf8));
}

void Statement::bindValue(int index, const QString &value)
{
    bindUtf8(index, value.toUtf8());
}

void Statement::bindValue(int index, QStringView value)
{
    bindUtf8(index, value.toUtf8());
}

void Statement::bindValue(int index, const char *utf8)
{
    if (!utf8)
        bindValue(index, nullptr);
    else
        check(sqlite3_bind_text(m_statement, index, utf8, -1, SQLITE_TRANSIENT));
}

void Statement::bindValue(int index, const QByteArray &value)
{
    if (value.isEmpty()) {
        // A zero-length zeroblob is the empty blob, not NULL.
        check(sqlite3_bind_zeroblob(m_statement, index, 0));
        return;
    }
    check(sqlite3_bind_blob64(m_statement, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_STATIC));
    m_boundBuffers.push_back(value); // shares the data, no copy
}

void Statement::bindValue(int index, const DatabaseValue &value)
{
    // Each alternative goes to the bindValue overload for its own type.
    std::visit([this, index](const auto &alternative) { bindValue(index, alternative); }, value);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_statement);
}

int Statement::parameterIndex(const char *name) const
{
    return sqlite3_bind_parameter_index(m_statement, name);
}

bool Statement::step()
{
    m_clean = false;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw DatabaseError::fromConnection(sqlite3_db_handle(m_statement), result, sql());
}

qint64 Statement::execute()
{
    while (step()) {}
    return sqlite3_changes64(sqlite3_db_handle(m_statement));
}

QString Statement::sql() const
{
    return m_statement ? QString::fromUtf8(sqlite3_sql(m_statement)) : QString();
}

} // namespace quorin
