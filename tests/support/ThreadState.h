#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// What the kernel says of a thread of this test program: lets a test wait
// until another thread is blocked (on a lock, a condition, a timed wait)
// instead of sleeping for a while and hoping it got there.
namespace quorin::testing {

// The kernel's id of the calling thread.
inline pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// Whether the thread `thread` of this program sleeps in the kernel ("S" in
// /proc): blocked, neither running nor ready to run.
inline bool threadSleeps(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "ID (NAME) STATE ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < line.size() && line.at(nameEnd + 2) == 'S';
}

// Waits, without processing events, until `thread` sleeps; false when
// `timeout` passed first.
inline bool waitUntilThreadSleeps(pid_t thread, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!threadSleeps(thread)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace quorin::testing
