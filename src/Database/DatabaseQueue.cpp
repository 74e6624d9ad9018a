/*
 * Runs every read and write of a queue on one connection under one mutex. Reads run in a deferred
 * transaction, and on a writable connection query_only is switched on around them. Writes go
 * through runWriting in an immediate transaction, so observers hear of commits only once the mutex
 * is free. The thread-use stack catches nesting on one thread: a nested read joins the outer
 * transaction, and a nested write throws.
 */
#include "Database/DatabaseQueue.h"

#include "Core/Logging.h"
#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace quorin {

std::shared_ptr<DatabaseQueue> DatabaseQueue::inMemory(const DatabaseConfiguration &configuration)
{
    // A private in-memory database is always opened read-write, whatever the configuration says.
    DatabaseConfiguration writable = configuration;
    writable.readOnly = false;
    return std::make_shared<DatabaseQueue>(Token{}, QStringLiteral(":memory:"), writable);
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const QString &path, const DatabaseConfiguration &configuration)
{
    return std::make_shared<DatabaseQueue>(Token{}, path, configuration);
}

DatabaseQueue::DatabaseQueue(Token, const QString &path, const DatabaseConfiguration &configuration)
    : m_readOnly(configuration.readOnly)
    , m_connection(Connection::open(
          path, configuration.readOnly ? Connection::Access::foreignReadOnly : Connection::Access::readWrite,
          configuration))
{
    // Only a writable connection tracks its changes; runWriting takes them after each write to
    // notify observers.
    if (!m_readOnly)
        m_connection->trackChanges();
}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::performRead(const std::function<void(Connection &)> &work)
{
    // Inside another read or write of this queue on this thread: that one
    // holds the connection, in a transaction already.
    if (isUsedOnThisThread(false)) {
        work(*m_connection);
        return;
    }
    // Marks this thread as reading, so that a write started inside the work is refused rather than
    // deadlocking on m_mutex.
    const ThreadUse use(this, false);
    const std::lock_guard lock(m_mutex);
    if (m_readOnly) {
        m_connection->transaction(Connection::TransactionKind::deferred, work);
        return;
    }
    // On a connection that can write, this makes any writing statement in the read fail.
    m_connection->executeScript("PRAGMA query_only = ON");
    // Its destructor runs on unwinding as well, so query_only is switched off again even when the
    // work throws.
    struct Restore {
        Connection &connection;
        ~Restore()
        {
            try {
                connection.executeScript("PRAGMA query_only = OFF");
            } catch (const DatabaseError &error) {
                // Writes through this queue will fail from now on: say why.
                qCWarning(lcDatabase).noquote()
                    << QStringLiteral("Could not make the database writable again after a read: %1")
                           .arg(error.description());
            }
        }
    } restore{*m_connection};
    // Restore was constructed before this call, so it is destroyed after the transaction has
    // committed or rolled back.
    m_connection->transaction(Connection::TransactionKind::deferred, work);
}

void DatabaseQueue::performWrite(const std::function<void(Connection &)> &work)
{
    writeExclusively(
        [&work](Connection &connection) { connection.transaction(Connection::TransactionKind::immediate, work); });
}

void DatabaseQueue::writeWithoutTransaction(const std::function<void(Connection &)> &work)
{
    writeExclusively(work);
}

void DatabaseQueue::writeExclusively(const std::function<void(Connection &)> &work)
{
    // A read-only store is refused before the mutex is taken.
    if (m_readOnly)
        throw DatabaseError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    // The outer read or write holds m_mutex on this thread, so waiting for it would never end:
    // throw instead.
    if (isUsedOnThisThread(false))
        throw DatabaseError(SQLITE_MISUSE,
                            QStringLiteral("a write cannot start inside a read or write of the same database"));
    runWriting(m_mutex, *m_connection, work);
}

} // namespace quorin
