#include "Database/DatabasePool.h"

#include "Core/UuidText.h"
#include "Database/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace quorin {

std::shared_ptr<DatabasePool> DatabasePool::open(const QString &path, const DatabaseConfiguration &configuration)
{
    return std::make_shared<DatabasePool>(Token{}, path, configuration, false);
}

std::shared_ptr<DatabasePool> DatabasePool::openTemporary(const QString &folder,
                                                          const DatabaseConfiguration &configuration)
{
    const QString path = QDir(folder).filePath(uuidTextLower(QUuid::createUuid()) + QStringLiteral(".db"));
    try {
        return std::make_shared<DatabasePool>(Token{}, path, configuration, true);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

DatabasePool::DatabasePool(Token, const QString &path, const DatabaseConfiguration &configuration,
                           bool removeWhenClosed)
    : m_path(path)
    , m_configuration(configuration)
    , m_removeWhenClosed(removeWhenClosed)
{
    if (configuration.readOnly)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a pool writes: open read-only stores with DatabaseQueue"));
    m_writer = Connection::open(path, Connection::Access::readWrite, configuration);
    // Read before writing: switching to write-ahead logging rewrites the
    // header, which must not happen to a file that turns out to be no
    // database, damaged, or locked.
    m_writer->query("SELECT count(*) FROM sqlite_master").next();
    const auto mode = m_writer->query("PRAGMA journal_mode = WAL").first([](const Row &row) { return row.text(0); });
    if (!mode || mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("cannot use write-ahead logging (journal mode %1)")
                                              .arg(mode.value_or(QStringLiteral("unknown"))));
    m_writer->executeScript("PRAGMA synchronous = NORMAL");
    // A PRAGMA takes no bound parameter; the text is built from a number.
    const std::string walLimit = "PRAGMA journal_size_limit = "
                                 + std::to_string(std::max<std::int64_t>(0, configuration.writeAheadLogSizeLimit));
    m_writer->executeScript(std::string_view(walLimit));
    m_writer->trackChanges();
}

DatabasePool::~DatabasePool()
{
    {
        const std::lock_guard lock(m_readersMutex);
        Q_ASSERT_X(int(m_idleReaders.size()) == m_openReaders, "DatabasePool", "destroyed while a read runs");
        m_idleReaders.clear();
    }
    m_writer.reset();
    if (m_removeWhenClosed) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
}

std::unique_ptr<Connection> DatabasePool::borrowReader()
{
    std::unique_lock lock(m_readersMutex);
    for (;;) {
        if (!m_idleReaders.empty()) {
            std::unique_ptr<Connection> reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        if (m_openReaders < std::max(1, m_configuration.maximumReaderCount)) {
            ++m_openReaders;
            lock.unlock();
            try {
                auto reader = Connection::open(m_path, Connection::Access::readOnly, m_configuration);
                reader->executeScript("PRAGMA synchronous = NORMAL");
                return reader;
            } catch (...) {
                lock.lock();
                --m_openReaders;
                m_readerReturned.notify_one();
                throw;
            }
        }
        m_readerReturned.wait(lock);
    }
}

void DatabasePool::returnReader(std::unique_ptr<Connection> reader)
{
    {
        const std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
    }
    m_readerReturned.notify_one();
}

void DatabasePool::performRead(const std::function<void(Connection &)> &work)
{
    struct Lease {
        DatabasePool *pool;
        std::unique_ptr<Connection> reader;
        ~Lease() { pool->returnReader(std::move(reader)); }
    } lease{this, borrowReader()};
    lease.reader->transaction(Connection::TransactionKind::deferred, work);
}

void DatabasePool::performWrite(const std::function<void(Connection &)> &work)
{
    runOnWriter([&work](Connection &writer) { writer.transaction(Connection::TransactionKind::immediate, work); });
}

void DatabasePool::writeWithoutTransaction(const std::function<void(Connection &)> &work)
{
    runOnWriter(work);
}

void DatabasePool::runOnWriter(const std::function<void(Connection &)> &work)
{
    if (isUsedOnThisThread(true))
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a write cannot start inside a write of the same database"));
    runWriting(m_writerMutex, *m_writer, work);
}

} // namespace quorin
