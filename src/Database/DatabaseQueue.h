#pragma once

#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseWriter.h"

#include <memory>
#include <mutex>

namespace quorin {

// One connection that runs reads and writes one after another: a private
// in-memory database, or (configuration.readOnly) another application's store
// opened without creating, copying or writing anything. Reads are read-only:
// a statement that writes inside read() fails.
class DatabaseQueue final : public DatabaseWriter {
    struct Token {};

public:
    // A new, empty, private in-memory database.
    static std::shared_ptr<DatabaseQueue> inMemory(const DatabaseConfiguration &configuration = {});
    // The database at `path`; with configuration.readOnly nothing is created
    // (a missing file fails) and write() fails.
    static std::shared_ptr<DatabaseQueue> open(const QString &path, const DatabaseConfiguration &configuration = {});

    DatabaseQueue(Token, const QString &path, const DatabaseConfiguration &configuration);
    ~DatabaseQueue() override;

    void writeWithoutTransaction(const std::function<void(Connection &)> &work) override;
    QString path() const override { return m_connection->path(); }
    int readsAtOnce() const override { return 1; }

protected:
    void performRead(const std::function<void(Connection &)> &work) override;
    void performWrite(const std::function<void(Connection &)> &work) override;

private:
    void writeExclusively(const std::function<void(Connection &)> &work);

    const bool m_readOnly;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
};

} // namespace quorin
