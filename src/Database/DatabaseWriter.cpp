/*
 * Keeps, for each thread, a stack of the databases that thread is inside, and runs writes so that
 * observers are told of commits only after the writer is released. ThreadUse pushes and pops that
 * stack around a scope, and isUsedOnThisThread searches it.
 */
#include "Database/DatabaseWriter.h"

#include "Database/TableObservers.h"

#include <algorithm>
#include <utility>

namespace quorin {

namespace {

struct Use {
    const DatabaseWriter *database;
    bool writing;
};

// The databases the current thread is inside, innermost last.
thread_local std::vector<Use> t_uses;

} // namespace

DatabaseWriter::DatabaseWriter() : m_observers(std::make_unique<TableObservers>())
{}

DatabaseWriter::~DatabaseWriter() = default;

ObservationHandle DatabaseWriter::observe(const QStringList &tables, std::function<void()> onChange)
{
    return m_observers->add(tables, std::move(onChange));
}

void DatabaseWriter::runWriting(std::mutex &writerMutex, Connection &writer,
                                const std::function<void(Connection &)> &work)
{
    Q_ASSERT_X(std::this_thread::get_id() != m_refusedThread.load(), "DatabaseWriter",
               "a write on the thread that must never wait for the history's writer: run it on a thread of its own");
    std::vector<std::vector<std::string>> commits;
    // The exception is held back so that commits made before the failure still reach the
    // observers.
    std::exception_ptr failure;
    {
        const ThreadUse use(this, true);
        const std::lock_guard lock(writerMutex);
        try {
            work(writer);
        } catch (...) {
            failure = std::current_exception();
        }
        // Also taken after a failure: work run without a transaction may commit some transactions
        // before it throws. Each inner vector names the tables of one commit.
        commits = writer.takeCommittedChanges();
    }
    // The writer is free again: observers may read and write.
    for (const auto &changedTables : commits)
        m_observers->notify(changedTables);
    if (failure)
        std::rethrow_exception(failure);
}

DatabaseWriter::ThreadUse::ThreadUse(const DatabaseWriter *database, bool writing)
{
    t_uses.push_back({database, writing});
}

DatabaseWriter::ThreadUse::~ThreadUse()
{
    // Correct only because ThreadUse objects are scoped locals, destroyed in reverse order of
    // construction.
    t_uses.pop_back();
}

bool DatabaseWriter::isUsedOnThisThread(bool writingOnly) const
{
    // For example, with the stack [{A, writing}, {A, reading}], A's call with writingOnly true
    // finds the first entry and returns true.
    return std::any_of(t_uses.begin(), t_uses.end(),
                       [&](const Use &use) { return use.database == this && (use.writing || !writingOnly); });
}

} // namespace quorin
