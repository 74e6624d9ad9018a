/*
 * Keeps the observers of one database, each holding the table names it watches and a callback.
 * Each observer is shared between the list and the handle that add() returns, whose cancel() only
 * clears its active flag. notify() picks the active observers that watch a changed table while
 * holding m_mutex, then runs them after releasing it through a per-thread queue. Observer pairs an
 * atomic flag with a recursive call mutex, so once cancel() returns on another thread, the
 * callback is not running and will not run again.
 */
#include "Database/TableObservers.h"

#include "Core/Logging.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>

namespace quorin {

namespace {

// std::equal over both ranges also requires equal lengths: "Items" and "items" match, but "Item"
// and "Items" do not.
bool sameName(const std::string &a, const std::string &b)
{
    // SQLite compares identifiers ignoring ASCII case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

class TableObservers::Observer {
public:
    Observer(const QStringList &tables, std::function<void()> onChange) : m_onChange(std::move(onChange))
    {
        for (const QString &table : tables)
            m_tables.push_back(table.toStdString());
    }

    bool isActive() const noexcept { return m_active.load(); }

    bool watchesAny(const std::vector<std::string> &changed) const
    {
        return std::any_of(m_tables.begin(), m_tables.end(), [&](const std::string &table) {
            return std::any_of(changed.begin(), changed.end(),
                               [&](const std::string &name) { return sameName(table, name); });
        });
    }

    void call()
    {
        const std::lock_guard lock(m_callMutex);
        // The flag is checked under the mutex, so after a cancel() from another thread has
        // returned, no call can follow.
        if (!m_active.load())
            return;
        m_calling = true;
        try {
            m_onChange();
        } catch (const std::exception &error) {
            qCWarning(lcDatabase, "Database observer failed: %s", error.what());
        } catch (...) {
            qCWarning(lcDatabase, "Database observer failed");
        }
        m_calling = false;
        // A cancel() from inside the callback left m_onChange in place while it ran; it is dropped
        // here, once the call has returned.
        if (!m_active.load())
            m_onChange = nullptr;
    }

    // Waits for a call running on another thread; a call running on this
    // thread (cancel from inside the observer) just ends with this one.
    void cancel()
    {
        m_active.store(false);
        const std::lock_guard lock(m_callMutex);
        if (!m_calling)
            m_onChange = nullptr;
    }

private:
    std::vector<std::string> m_tables;
    // Recursive so that cancel() from inside the callback, on the calling thread, does not
    // deadlock.
    std::recursive_mutex m_callMutex;
    std::function<void()> m_onChange;
    std::atomic<bool> m_active{true};
    bool m_calling = false;
};

ObservationHandle TableObservers::add(const QStringList &tables, std::function<void()> onChange)
{
    auto observer = std::make_shared<Observer>(tables, std::move(onChange));
    {
        const std::lock_guard lock(m_mutex);
        // Cancelled observers are pruned only here and in notify().
        std::erase_if(m_observers, [](const auto &existing) { return !existing->isActive(); });
        m_observers.push_back(observer);
    }
    return ObservationHandle([observer] { observer->cancel(); });
}

void TableObservers::notify(const std::vector<std::string> &changedTables)
{
    if (changedTables.empty())
        return;
    std::vector<std::shared_ptr<Observer>> targets;
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [](const auto &existing) { return !existing->isActive(); });
        for (const auto &observer : m_observers) {
            if (observer->watchesAny(changedTables))
                targets.push_back(observer);
        }
    }
    deliver(std::move(targets));
}

void TableObservers::deliver(std::vector<std::shared_ptr<Observer>> observers)
{
    // One queue per thread: calls that a call causes (an observer that writes)
    // wait in it until the running call has returned.
    thread_local std::deque<std::shared_ptr<Observer>> queue;
    thread_local bool delivering = false;
    for (auto &observer : observers)
        queue.push_back(std::move(observer));
    // When delivering is already true on this thread, the observers are only queued, and the loop
    // below runs them once the current call returns.
    if (delivering)
        return;
    delivering = true;
    while (!queue.empty()) {
        // This local shared_ptr keeps the observer alive even if pruning drops it from the list in
        // the meantime.
        const std::shared_ptr<Observer> next = std::move(queue.front());
        queue.pop_front();
        next->call();
    }
    delivering = false;
}

} // namespace quorin
