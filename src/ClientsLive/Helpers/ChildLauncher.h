#pragma once

#include "ClientsLive/Helpers/ChildProcess.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorin {

// Starts child processes from a thread of its own, started with the first
// child and ended with the launcher. A child that ends with the thread that
// started it (PR_SET_PDEATHSIG, as quorin-ocr does) so lives as long as the
// launcher, not as long as the worker thread that happened to need it first
// (pool threads end when idle). Any thread.
class ChildLauncher {
public:
    ChildLauncher() = default;
    ~ChildLauncher();
    ChildLauncher(const ChildLauncher &) = delete;
    ChildLauncher &operator=(const ChildLauncher &) = delete;

    // ChildProcess::start() on the launcher's thread.
    ChildProcess::Started start(const QString &program, const QStringList &arguments);

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_starts;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorin
