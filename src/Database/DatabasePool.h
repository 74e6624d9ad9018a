#pragma once

#include "Core/FileDescriptor.h"
#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin {

// A database file in write-ahead-log mode behind one writer connection and up
// to `maximumReaderCount` reader connections (opened on demand, read-only).
// Writes run one after another on the writer; reads run on readers alongside
// each other and alongside a write, each on a consistent snapshot, and never
// wait for the writer. Every connection has busy_timeout and foreign keys from
// the configuration, synchronous=NORMAL, and uuid().
//
// A write that fails leaves no log longer than writeAheadLogSizeLimit behind
// (the log is cut to nothing when no reader is in the way): a write that
// failed on a full disk does not keep the space it took. A write whose pages
// the disk has no room for in the file fails too (SQLITE_FULL) rather than be
// committed to the log, from which it could never be copied. With
// givesBackFreePages, a thread of the pool's own gives back the pages that
// deletions free; each of its steps takes the writer for a bounded time, and
// it lets writes that wait for the writer go first. A log that a read under
// way keeps from being cut is cut once the reads end.
class DatabasePool final : public DatabaseWriter {
    struct Token {};

public:
    // Opens (or creates) the database at `path`. Before anything is written
    // the file is read once, so a file that is no database, has a damaged
    // schema or is locked by another process fails here (DatabaseError) and
    // keeps its bytes.
    static std::shared_ptr<DatabasePool> open(const QString &path, const DatabaseConfiguration &configuration = {});
    // A new, empty database file named by a fresh UUID in `folder`, removed
    // (with its -wal and -shm) when the pool is destroyed.
    static std::shared_ptr<DatabasePool> openTemporary(const QString &folder,
                                                       const DatabaseConfiguration &configuration = {});

    DatabasePool(Token, const QString &path, const DatabaseConfiguration &configuration, bool removeWhenClosed);
    ~DatabasePool() override;

    void writeWithoutTransaction(const std::function<void(Connection &)> &work) override;
    QString path() const override { return m_path; }
    int readsAtOnce() const override { return std::max(1, m_configuration.maximumReaderCount); }

    // Blocks until the pool's own thread has given back what the writes so
    // far left to give back, or found it could not; at once when
    // givesBackFreePages is off. For tests and benchmarks.
    void waitUntilSpaceGivenBack();

    void allowLongUpkeep() override;

protected:
    void performRead(const std::function<void(Connection &)> &work) override;
    void performWrite(const std::function<void(Connection &)> &work) override;

private:
    std::unique_ptr<Connection> borrowReader();
    void returnReader(std::unique_ptr<Connection> reader);
    void runOnWriter(const std::function<void(Connection &)> &work);

    qint64 logBytes() const;
    // Inside a write before its commit: throws DatabaseError (SQLITE_FULL)
    // when the disk has no room left for what it adds to the file.
    void ensureRoomInTheFile(Connection &writer) const;
    // After a write on the writer: wakes the pool's own thread when there is
    // space to give back, or, when the write failed, cuts the log.
    void afterWrite(Connection &writer, bool failed);
    void wakeKeeper();
    // The pool's own thread and its work.
    void keepSpace();
    void convertToIncrementalVacuum();
    void giveBackSpace(Connection &checkpointer);

    const QString m_path;
    const DatabaseConfiguration m_configuration;
    const bool m_removeWhenClosed;
    // The file, open for the room check to read where its data ends. Closing
    // a descriptor of the file ends every lock this process holds on it,
    // SQLite's too: another program's connection would then take itself for
    // the last, and delete the log the pool still writes to. So it is opened
    // once and closed only after the pool's connections (declared before
    // them, it goes after them).
    FileDescriptor m_file;

    std::mutex m_writerMutex;
    std::unique_ptr<Connection> m_writer;

    std::mutex m_readersMutex;
    std::condition_variable m_readerReturned;
    std::vector<std::unique_ptr<Connection>> m_idleReaders;
    int m_openReaders = 0;

    // Writes waiting for the writer or running: the pool's own thread waits
    // for none to be left before each of its steps.
    std::atomic<int> m_writesUnderWay{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_keeperMutex;
    std::condition_variable m_keeperChanged;
    bool m_spaceToGiveBack = false;
    // An older file's rewrite may begin (rewriteWaitsForAllow).
    bool m_rewriteAllowed = false;
    // The last give-back left the log long: a read was in the way. The
    // reads that ended with no other under way, counted.
    bool m_logKeptByAReader = false;
    std::atomic<quint64> m_readsEnded{0};
    bool m_keeperBusy = false;
    std::thread m_keeper;
};

} // namespace quorin
