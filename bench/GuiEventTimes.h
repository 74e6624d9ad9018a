#pragma once

// The GUI thread's longest stall: the GUI thread does its work in the events
// it delivers (timers, posted calls, finished futures, the display's
// events), so an application that times each delivery sees how long the
// longest kept it from everything else.

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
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

// The GUI thread's longest gap between two passes of its event loop, whatever
// filled it: an event's delivery, which EventTimes sees too, or work that Qt
// does between deliveries, which no notify() sees (the display's events, a
// selection request among them, are handled as they are read). A precise
// timer beats every `interval` on the thread that starts it; the longest
// time between two beats, less the interval, is the longest gap.
class LoopGaps : public QObject {
public:
    explicit LoopGaps(std::chrono::milliseconds interval = std::chrono::milliseconds(2)) : m_interval(interval) {}

    void start()
    {
        m_longestNs = 0;
        m_sinceBeat.start();
        m_timer = startTimer(m_interval, Qt::PreciseTimer);
    }
    void stop()
    {
        beat();
        killTimer(m_timer);
        m_timer = 0;
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_timer)
            beat();
    }

private:
    void beat()
    {
        const qint64 gap = m_sinceBeat.nsecsElapsed() - std::chrono::nanoseconds(m_interval).count();
        m_longestNs = std::max(m_longestNs, gap);
        m_sinceBeat.start();
    }

    const std::chrono::milliseconds m_interval;
    QElapsedTimer m_sinceBeat;
    qint64 m_longestNs = 0;
    int m_timer = 0;
};

} // namespace quorin::bench
