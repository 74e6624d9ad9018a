/*
 * Runs ChildProcess::start on one long-lived thread and hands each caller its result. A caller
 * queues a task under the mutex, wakes the thread and blocks until the task has run. The thread is
 * created by the first start() call and is joined in the destructor, after it has answered every
 * queued request.
 */
#include "ClientsLive/Helpers/ChildLauncher.h"

#include <future>

namespace quorin {

ChildLauncher::~ChildLauncher()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is set under the mutex, so serve() cannot miss it between its check and its
        // wait.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

ChildProcess::Started ChildLauncher::start(const QString &program, const QStringList &arguments)
{
    // packaged_task cannot be copied but std::function must be, so the task lives behind a
    // shared_ptr. The references it captures stay valid because start() blocks on the future below
    // until the task has run.
    auto started = std::make_shared<std::packaged_task<ChildProcess::Started()>>(
        [&program, &arguments] { return ChildProcess::start(program, arguments); });
    std::future<ChildProcess::Started> child = started->get_future();
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { serve(); });
        // The thread is created and the task queued under one lock, so the destructor can never
        // see a queued task without a thread to run it.
        m_starts.push_back([started] { (*started)(); });
    }
    m_wake.notify_all();
    return child.get();
}

void ChildLauncher::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_starts.empty(); });
        // Every start asked for is answered, also when stopping.
        while (!m_starts.empty()) {
            const std::function<void()> start = std::move(m_starts.front());
            m_starts.pop_front();
            // The lock is released while a child starts, so other callers can keep queueing.
            lock.unlock();
            start();
            lock.lock();
        }
        // Stopping is checked only after the queue is empty, so no caller is left waiting on a
        // future that never resolves.
        if (m_stopping)
            return;
    }
}

} // namespace quorin
