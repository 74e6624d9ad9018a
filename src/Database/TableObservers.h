#pragma once

#include "Database/ObservationHandle.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorin {

// The observers of one database's tables. The database calls notify() with
// the tables of its committed transactions once it has released its
// connection. Calls run on the notifying thread; a change committed from
// inside an observer's call is delivered after that call returns, not within
// it, so an observer may write to the tables it observes.
class TableObservers {
public:
    TableObservers() = default;
    TableObservers(const TableObservers &) = delete;
    TableObservers &operator=(const TableObservers &) = delete;

    ObservationHandle add(const QStringList &tables, std::function<void()> onChange);
    void notify(const std::vector<std::string> &changedTables);

private:
    class Observer;
    static void deliver(std::vector<std::shared_ptr<Observer>> observers);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
};

} // namespace quorin
