#pragma once

#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseWriter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace quorin {

// A database file in write-ahead-log mode behind one writer connection and up
// to `maximumReaderCount` reader connections (opened on demand, read-only).
// Writes run one after another on the writer; reads run on readers alongside
// each other and alongside a write, each on a consistent snapshot, and never
// wait for the writer. Every connection has busy_timeout and foreign keys from
// the configuration, synchronous=NORMAL, and uuid().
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

protected:
    void performRead(const std::function<void(Connection &)> &work) override;
    void performWrite(const std::function<void(Connection &)> &work) override;

private:
    std::unique_ptr<Connection> borrowReader();
    void returnReader(std::unique_ptr<Connection> reader);
    void runOnWriter(const std::function<void(Connection &)> &work);

    const QString m_path;
    const DatabaseConfiguration m_configuration;
    const bool m_removeWhenClosed;

    std::mutex m_writerMutex;
    std::unique_ptr<Connection> m_writer;

    std::mutex m_readersMutex;
    std::condition_variable m_readerReturned;
    std::vector<std::unique_ptr<Connection>> m_idleReaders;
    int m_openReaders = 0;
};

} // namespace quorin
