#include "Database/DatabasePool.h"

#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace quorin {

namespace {

qint64 integer(Connection &connection, const char *sql)
{
    return connection.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(0);
}

// After a checkpoint, the log is cut back to `bytes` by the next commit.
void limitLog(Connection &writer, qint64 bytes)
{
    // A PRAGMA takes no bound parameter; the text is built from a number.
    const std::string limit = "PRAGMA journal_size_limit = " + std::to_string(bytes);
    writer.executeScript(std::string_view(limit));
}

// PRAGMA auto_vacuum: free pages kept until PRAGMA incremental_vacuum.
constexpr qint64 incrementalVacuum = 2;

// Where the data of the file open as `fd`, of `size` bytes, ends: its size,
// less a hole that runs to its end. A checkpoint that failed on a full disk
// leaves the file grown to its new size, and the pages it did not copy a hole
// at its end. The file's other holes (where a copy of it skipped zeros) and a
// file system that stores it compressed, in fewer blocks than its size, leave
// room enough for what is written in place.
qint64 dataEnd(int fd, qint64 size)
{
    if (fd < 0)
        return size;
    // No data from `offset` to the end.
    const auto holeFrom = [fd](qint64 offset) { return ::lseek(fd, off_t(offset), SEEK_DATA) < 0 && errno == ENXIO; };
    qint64 end = size;
    if (size > 0 && holeFrom(size - 1)) {
        qint64 low = 0;
        end = size - 1;
        while (low < end) {
            const qint64 middle = low + (end - low) / 2;
            if (holeFrom(middle))
                end = middle;
            else
                low = middle + 1;
        }
    }
    return end;
}

} // namespace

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
    // Takes effect at once in a new file; an older one is converted by the
    // pool's own thread.
    if (configuration.givesBackFreePages)
        m_writer->executeScript("PRAGMA auto_vacuum = INCREMENTAL");
    // Read before writing: switching to write-ahead logging rewrites the
    // header, which must not happen to a file that turns out to be no
    // database, damaged, or locked.
    m_writer->query("SELECT count(*) FROM sqlite_master").next();
    const auto mode = m_writer->query("PRAGMA journal_mode = WAL").first([](const Row &row) { return row.text(0); });
    if (!mode || mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("cannot use write-ahead logging (journal mode %1)")
                                              .arg(mode.value_or(QStringLiteral("unknown"))));
    m_writer->executeScript("PRAGMA synchronous = NORMAL");
    m_file = FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    limitLog(*m_writer, std::max<std::int64_t>(0, configuration.writeAheadLogSizeLimit));
    m_writer->trackChanges();
    if (configuration.givesBackFreePages) {
        // At once: an older file's conversion, and what it holds free.
        m_spaceToGiveBack = true;
        m_rewriteAllowed = !configuration.rewriteWaitsForAllow;
        m_keeper = std::thread([this] { keepSpace(); });
    }
}

DatabasePool::~DatabasePool()
{
    if (m_keeper.joinable()) {
        {
            const std::lock_guard lock(m_keeperMutex);
            m_stopping = true;
        }
        m_keeperChanged.notify_all();
        m_keeper.join();
    }
    {
        const std::lock_guard lock(m_readersMutex);
        Q_ASSERT_X(int(m_idleReaders.size()) == m_openReaders, "DatabasePool", "destroyed while a read runs");
        m_idleReaders.clear();
    }
    m_writer.reset();
    m_file.reset(); // after the connections: see m_file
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
    bool lastRead = false;
    {
        const std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
        lastRead = int(m_idleReaders.size()) == m_openReaders;
    }
    m_readerReturned.notify_one();
    // The log a read kept from being cut, cut now, without a write to wake
    // the pool's own thread.
    if (lastRead && m_keeper.joinable()) {
        ++m_readsEnded;
        {
            const std::lock_guard lock(m_keeperMutex);
            if (!std::exchange(m_logKeptByAReader, false))
                return;
            m_spaceToGiveBack = true;
        }
        m_keeperChanged.notify_all();
    }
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
    runOnWriter([&](Connection &writer) {
        writer.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
            work(connection);
            ensureRoomInTheFile(connection);
        });
    });
}

void DatabasePool::ensureRoomInTheFile(Connection &writer) const
{
    // A committed write sits in the log until a checkpoint copies its pages
    // into the file. One whose pages the disk has no room for in the file
    // would stay in the log for good, and every later write fail behind it,
    // also after a restart: it is refused while it can still be rolled back.
    const qint64 bytes = integer(writer, "PRAGMA page_count") * integer(writer, "PRAGMA page_size");
    struct stat file {};
    if (::stat(QFile::encodeName(m_path).constData(), &file) != 0)
        return;
    // A file in as many blocks as its size has no hole to look for.
    const qint64 held =
        qint64(file.st_blocks) * 512 >= file.st_size ? qint64(file.st_size) : dataEnd(m_file.get(), file.st_size);
    if (bytes <= held)
        return;
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(QFileInfo(m_path).path()).constData(), &disk) != 0)
        return;
    const qint64 available = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (bytes - held > available)
        throw DatabaseError(SQLITE_FULL, QStringLiteral("database or disk is full: the write needs %1 bytes more "
                                                        "in %2, and the disk has %3 free")
                                             .arg(bytes - held)
                                             .arg(m_path)
                                             .arg(available));
}

void DatabasePool::writeWithoutTransaction(const std::function<void(Connection &)> &work)
{
    runOnWriter(work);
}

void DatabasePool::runOnWriter(const std::function<void(Connection &)> &work)
{
    if (isUsedOnThisThread(true))
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a write cannot start inside a write of the same database"));
    struct UnderWay {
        DatabasePool &pool;
        explicit UnderWay(DatabasePool &pool) : pool(pool) { ++pool.m_writesUnderWay; }
        ~UnderWay()
        {
            if (--pool.m_writesUnderWay == 0 && pool.m_keeper.joinable()) {
                const std::lock_guard lock(pool.m_keeperMutex);
                pool.m_keeperChanged.notify_all();
            }
        }
    } underWay(*this);
    runWriting(m_writerMutex, *m_writer, [&](Connection &writer) {
        try {
            work(writer);
        } catch (...) {
            afterWrite(writer, true);
            throw;
        }
        afterWrite(writer, false);
    });
}

qint64 DatabasePool::logBytes() const
{
    return QFileInfo(m_path + QStringLiteral("-wal")).size();
}

void DatabasePool::afterWrite(Connection &writer, bool failed)
{
    const bool longLog = logBytes() > m_configuration.writeAheadLogSizeLimit;
    if (failed) {
        // The pages of a write that failed stay in the log, which SQLite
        // never shrinks by itself until a later write succeeds: on a full
        // disk, none may. A write that stopped halfway (on a broken
        // migration) may leave a transaction open: that one is left alone.
        if (!longLog || writer.isInsideTransaction())
            return;
        try {
            if (writer.checkpoint(true) || !m_keeper.joinable())
                return;
        } catch (const DatabaseError &error) {
            qCWarning(lcDatabase, "Could not cut the write-ahead log after a failed write: %s", error.what());
            return;
        }
        wakeKeeper(); // a reader was in the way: later
        return;
    }
    if (m_keeper.joinable() && (longLog || integer(writer, "PRAGMA freelist_count") > m_configuration.freePagesKept))
        wakeKeeper();
}

void DatabasePool::wakeKeeper()
{
    {
        const std::lock_guard lock(m_keeperMutex);
        m_spaceToGiveBack = true;
    }
    m_keeperChanged.notify_all();
}

void DatabasePool::allowLongUpkeep()
{
    if (!m_keeper.joinable())
        return;
    {
        const std::lock_guard lock(m_keeperMutex);
        if (m_rewriteAllowed)
            return;
        m_rewriteAllowed = true;
        m_spaceToGiveBack = true;
    }
    m_keeperChanged.notify_all();
}

void DatabasePool::waitUntilSpaceGivenBack()
{
    std::unique_lock lock(m_keeperMutex);
    m_keeperChanged.wait(lock, [this] { return !m_keeper.joinable() || (!m_spaceToGiveBack && !m_keeperBusy); });
}

void DatabasePool::keepSpace()
{
    std::unique_ptr<Connection> checkpointer;
    bool conversionTried = false;
    std::unique_lock lock(m_keeperMutex);
    for (;;) {
        m_keeperChanged.wait(lock, [this] { return m_stopping || m_spaceToGiveBack; });
        if (m_stopping)
            break;
        m_spaceToGiveBack = false;
        m_keeperBusy = true;
        const bool rewriteAllowed = m_rewriteAllowed;
        lock.unlock();
        try {
            if (rewriteAllowed && !std::exchange(conversionTried, true))
                convertToIncrementalVacuum();
            if (!checkpointer) {
                checkpointer = Connection::open(m_path, Connection::Access::readWrite, m_configuration);
                // SQLite opens the log on a connection's first read; until
                // then a checkpoint finds nothing to do.
                checkpointer->query("SELECT count(*) FROM sqlite_master").next();
            }
            giveBackSpace(*checkpointer);
        } catch (const std::exception &error) {
            if (!m_stopping)
                qCWarning(lcDatabase, "Could not give back the free space of %s: %s", qPrintable(m_path), error.what());
            // A step that failed (on a full disk, say) leaves no log behind
            // either; one that cannot be cut now is cut by a later write.
            try {
                if (checkpointer)
                    checkpointer->checkpoint(true);
            } catch (const DatabaseError &) {}
        }
        lock.lock();
        m_keeperBusy = false;
        m_keeperChanged.notify_all();
    }
}

void DatabasePool::convertToIncrementalVacuum()
{
    const std::lock_guard lock(m_writerMutex);
    if (integer(*m_writer, "PRAGMA auto_vacuum") == incrementalVacuum)
        return;
    // Once for a file made before: VACUUM rewrites it whole in the mode just
    // asked for (a statement of its own, between transactions), each table's
    // rows with their rowids. A stop of the pool interrupts it, and it is
    // done again on the next start.
    qCInfo(lcDatabase, "Rewriting %s to give back the space its deletions free", qPrintable(m_path));
    struct Watch {
        Connection &writer;
        explicit Watch(Connection &writer, const std::atomic<bool> &stop) : writer(writer)
        {
            writer.interruptWhen(&stop);
        }
        ~Watch() { writer.interruptWhen(nullptr); }
    } watch(*m_writer, m_stopping);
    try {
        m_writer->executeScript("PRAGMA auto_vacuum = INCREMENTAL");
        m_writer->executeScript("VACUUM");
    } catch (...) {
        afterWrite(*m_writer, true);
        throw;
    }
}

void DatabasePool::giveBackSpace(Connection &checkpointer)
{
    // The log is cut back a piece at a time: cutting off hundreds of
    // megabytes at once (a large deletion's log) keeps the file system busy
    // for a few hundred milliseconds, and a write waits for it. Each step's
    // commit cuts it (the writer's journal_size_limit, lowered meanwhile) when
    // the step began the log anew, which it does when the log's pages were
    // all copied into the file before it.
    constexpr qint64 logCutBytes = qint64(4) << 20;
    const qint64 logLimit = std::max<qint64>(0, m_configuration.writeAheadLogSizeLimit);
    bool stepping = false;
    int logStepsInVain = 0;
    quint64 readsEndedAtTheLastStep = m_readsEnded;
    for (;;) {
        // The log's pages into the file, on a connection of its own,
        // alongside any write.
        checkpointer.checkpoint(false);
        {
            std::unique_lock lock(m_keeperMutex);
            m_keeperChanged.wait(lock, [this] { return m_stopping || m_writesUnderWay == 0; });
            if (m_stopping)
                break;
        }
        const std::lock_guard lock(m_writerMutex);
        const qint64 freePages = integer(*m_writer, "PRAGMA auto_vacuum") == incrementalVacuum
                                     ? integer(*m_writer, "PRAGMA freelist_count")
                                     : 0;
        const qint64 log = logBytes();
        if ((freePages == 0 && log <= logLimit) || logStepsInVain == 64)
            break;
        if (!stepping) {
            // The checkpoints are this thread's meanwhile: one made at a
            // commit would keep that write (an edit, say) waiting for it.
            m_writer->executeScript("PRAGMA wal_autocheckpoint = 0");
            stepping = true;
        }
        limitLog(*m_writer, std::max(logLimit, log - logCutBytes));
        if (freePages > 0) {
            // One write: the free pages at the file's end are cut off, and
            // the pages in use nearest to its end move down into free ones.
            const std::string step =
                "PRAGMA incremental_vacuum(" + std::to_string(m_configuration.freePagesPerStep) + ")";
            m_writer->executeScript(std::string_view(step));
            if (integer(*m_writer, "PRAGMA freelist_count") >= freePages)
                break;
        } else {
            // Only the log is left: a write of the file's first page as it
            // is. A reader of an older state in the way keeps the log from
            // beginning anew; past a few such steps it is left to later
            // writes.
            readsEndedAtTheLastStep = m_readsEnded;
            const qint64 version = integer(*m_writer, "PRAGMA user_version");
            m_writer->executeScript(std::string_view("PRAGMA user_version = " + std::to_string(version)));
            logStepsInVain = logBytes() < log ? 0 : logStepsInVain + 1;
        }
    }
    if (stepping) {
        // A log still long (a reader was in the way throughout) is cut a
        // piece by each later write, and given back once the reads under way
        // end, each of which wakes this thread again.
        const std::lock_guard lock(m_writerMutex);
        const qint64 log = logBytes();
        limitLog(*m_writer, std::max(logLimit, log - logCutBytes));
        m_writer->executeScript("PRAGMA wal_autocheckpoint = 1000"); // SQLite's own
        if (log > logLimit) {
            // Again at once when the reads ended after the last step.
            const std::lock_guard keeperLock(m_keeperMutex);
            if (m_readsEnded != readsEndedAtTheLastStep)
                m_spaceToGiveBack = true;
            else
                m_logKeptByAReader = true;
        }
    }
    // What the last steps left in the log: copied and cut, unless it is
    // still long.
    if (!m_stopping && logBytes() <= logLimit + logCutBytes && checkpointer.checkpoint(false))
        checkpointer.checkpoint(true);
}

} // namespace quorin
