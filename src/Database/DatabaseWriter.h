#pragma once

#include "Database/Connection.h"
#include "Database/ObservationHandle.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace quorin {

class TableObservers;

// A database that serves reads and writes: the history database's handle.
// Implemented by DatabasePool (a file: one writer, concurrent readers) and
// DatabaseQueue (one connection: in memory, or another application's store).
// Safe to use from any thread.
//
//     auto count = database.read([](Connection &db) {
//         return db.query("SELECT count(*) FROM t").first([](const Row &r) { return r.integer(0); });
//     });
//     database.write([&](Connection &db) { db.execute("DELETE FROM t WHERE id = ?", id); });
//
// A read runs in one transaction, so all its statements see one consistent
// state; a write runs in one transaction that commits when the work returns
// and rolls back when it throws (the exception then propagates). Each returns
// what the work returns. The Connection must not escape the work.
//
// Nesting on one thread: a read may run inside a read or a write. Over a
// pool it runs on a reader and sees the last commit; over a queue it shares
// the outer transaction and sees its uncommitted changes. A write inside a
// write of the same database throws DatabaseError (it could never start), and
// so does, over a queue, a write inside a read.
class DatabaseWriter {
public:
    virtual ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter &) = delete;
    DatabaseWriter &operator=(const DatabaseWriter &) = delete;

    template<typename F>
    auto read(F &&work) -> std::invoke_result_t<F &, Connection &>
    {
        return run(work, [this](const std::function<void(Connection &)> &body) { performRead(body); });
    }

    template<typename F>
    auto write(F &&work) -> std::invoke_result_t<F &, Connection &>
    {
        return run(work, [this](const std::function<void(Connection &)> &body) { performWrite(body); });
    }

    // A write whose statements see `tag` as the value of the SQL function
    // quorin_write_tag(), which is NULL in every other statement (also right
    // after a tagged write that threw). Triggers on the writing connection
    // tell whose write they run in by it. Writes never nest, nor do tags.
    template<typename F>
    auto write(const QString &tag, F &&work) -> std::invoke_result_t<F &, Connection &>
    {
        return write([&](Connection &connection) -> std::invoke_result_t<F &, Connection &> {
            const Connection::WriteTagScope scope(connection, tag);
            return work(connection);
        });
    }

    // Runs `work` on the writing connection outside any transaction; the work
    // opens its own transactions. For schema changes that must set pragmas
    // between transactions (the migrator).
    virtual void writeWithoutTransaction(const std::function<void(Connection &)> &work) = 0;

    // Calls `onChange` after each committed transaction that changed a row of
    // one of `tables` (insert, update or delete, cascades and DELETE without
    // WHERE included). The call comes on the thread that wrote, after the
    // database has released its connection, so it may read and write the
    // database. It is not called at start, nor for rolled-back transactions.
    // The observation ends when the handle is cancelled or destroyed.
    [[nodiscard]] ObservationHandle observe(const QStringList &tables, std::function<void()> onChange);

    // The database file, or ":memory:".
    virtual QString path() const = 0;

    // How many reads can run at once, each on a connection of its own; the
    // others wait for one of them to end.
    virtual int readsAtOnce() const = 0;

    // Names the thread that must never wait for the writer (the GUI thread
    // while the program serves the user); a default-constructed id names
    // none. Any write can wait (another thread may hold the writer for
    // seconds), so in builds with assertions every write() and
    // writeWithoutTransaction() called on that thread ends the program,
    // naming the rule: writes go to a thread of their own. Reads stay
    // allowed: over a pool each runs on a reader and never waits for the
    // writer (over a queue a read shares the one connection with the writes,
    // so a history that the GUI thread reads is a pool). Any thread.
    void refuseWritesOn(std::thread::id thread) { m_refusedThread.store(thread); }

    // The opener's own writes at start-up (migrations, checks) are done: work
    // of the file's own that holds the writer for long may begin (a pool's
    // one-time rewrite of an older file). Nothing to do for other writers.
    virtual void allowLongUpkeep() {}

protected:
    DatabaseWriter();

    virtual void performRead(const std::function<void(Connection &)> &work) = 0;
    virtual void performWrite(const std::function<void(Connection &)> &work) = 0;

    // Runs `work` on `writer` under `writerMutex`, then, with the mutex
    // released, tells the observers about each transaction it committed, and
    // finally rethrows what `work` threw.
    void runWriting(std::mutex &writerMutex, Connection &writer, const std::function<void(Connection &)> &work);

    // Marks this database as in use by the calling thread for its lifetime.
    class ThreadUse {
    public:
        ThreadUse(const DatabaseWriter *database, bool writing);
        ~ThreadUse();
        ThreadUse(const ThreadUse &) = delete;
        ThreadUse &operator=(const ThreadUse &) = delete;
    };
    // Whether the calling thread is inside a read or write (writingOnly: a
    // write) of this database.
    bool isUsedOnThisThread(bool writingOnly) const;

private:
    template<typename F, typename Perform>
    static auto run(F &work, const Perform &perform) -> std::invoke_result_t<F &, Connection &>
    {
        using Result = std::invoke_result_t<F &, Connection &>;
        if constexpr (std::is_void_v<Result>) {
            perform([&work](Connection &connection) { work(connection); });
        } else {
            static_assert(!std::is_reference_v<Result>, "return values, not references into the work");
            std::optional<Result> result;
            perform([&](Connection &connection) { result.emplace(work(connection)); });
            return std::move(*result);
        }
    }

    std::unique_ptr<TableObservers> m_observers;
    std::atomic<std::thread::id> m_refusedThread{};
};

} // namespace quorin
