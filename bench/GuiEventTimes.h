#pragma once

// The GUI thread's longest stall: the GUI thread does its work in the events
// it delivers (timers, posted calls, finished futures, the display's
// events), so an application that times each delivery sees how long the
// longest kept it from everything else.

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <ctime>

namespace quorin::bench {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest event delivery on the GUI thread while timing is on: its wall
// time, and the most processor time one delivery took (which, unlike the
// first, a busy machine does not inflate by running other threads in
// between).
class EventTimes {
public:
    void start() { s_current = this; }
    void stop() { s_current = nullptr; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double longestCpuMs() const { return m_longestCpuMs; }

    // Times one delivery of an event (nested deliveries count within theirs).
    template<typename Deliver>
    static bool time(Deliver deliver)
    {
        EventTimes *const times = s_current;
        if (!times || times->m_depth > 0)
            return deliver();
        ++times->m_depth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        const bool result = deliver();
        times->m_longestCpuMs = std::max(times->m_longestCpuMs, threadCpuMs() - cpu);
        times->m_longestNs = std::max(times->m_longestNs, wall.nsecsElapsed());
        --times->m_depth;
        return result;
    }

private:
    static inline EventTimes *s_current = nullptr;
    qint64 m_longestNs = 0;
    double m_longestCpuMs = 0;
    int m_depth = 0;
};

// An application (QCoreApplication, QGuiApplication, ...) whose GUI thread
// deliveries EventTimes times.
template<typename Application>
class TimedApplication : public Application {
public:
    using Application::Application;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != this->thread())
            return Application::notify(receiver, event);
        return EventTimes::time([&] { return Application::notify(receiver, event); });
    }
};

} // namespace quorin::bench
