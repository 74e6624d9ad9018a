#include "Core/Clock.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

#include <time.h>

namespace quorin {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::nanosecondsSinceEpoch() const
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Clock::Duration SystemClock::uptime() const
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

TimerHandle SystemClock::schedule(Duration delay, std::function<void()> action)
{
    // The context object bounds the pending single-shot: deleting it drops the
    // timer. It is deleted later rather than at once so that a handle released
    // from inside its own action never deletes a timer while Qt delivers it.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto *context = new QObject;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    QTimer::singleShot(ms, Qt::PreciseTimer, context, [cancelled, action = std::move(action)] {
        if (!cancelled->exchange(true))
            action();
    });
    return TimerHandle([cancelled, context] {
        cancelled->store(true);
        context->deleteLater();
    });
}

void SystemClock::sleepFor(Duration delay)
{
    std::this_thread::sleep_for(delay);
}

std::shared_ptr<Clock> SystemClock::shared()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace quorin
