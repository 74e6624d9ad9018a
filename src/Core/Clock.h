#pragma once

#include "Core/TimerHandle.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace quorin {

// The one source of time in Quorin: the current date, a monotonic instant,
// one-shot timers and blocking sleeps. The program uses SystemClock; tests use
// ManualClock and move virtual time by hand.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // The current date and time, in UTC, to the millisecond.
    virtual QDateTime now() const = 0;
    // The same real-time date in nanoseconds since 1970-01-01 00:00:00 UTC,
    // at the clock's full precision (not the monotonic uptime).
    virtual qint64 nanosecondsSinceEpoch() const = 0;
    // A monotonic instant, for measuring durations.
    virtual Duration uptime() const = 0;

    // Runs `action` once, `delay` from now. With SystemClock it runs on the
    // calling thread, which must run a Qt event loop; the handle must be
    // destroyed on that thread. ManualClock runs it on the thread that
    // advances the clock.
    [[nodiscard]] virtual TimerHandle schedule(Duration delay, std::function<void()> action) = 0;

    // Blocks the calling thread for `delay`. Never call it on the GUI thread.
    virtual void sleepFor(Duration delay) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    // CLOCK_REALTIME.
    qint64 nanosecondsSinceEpoch() const override;
    Duration uptime() const override;
    TimerHandle schedule(Duration delay, std::function<void()> action) override;
    void sleepFor(Duration delay) override;

    // The process-wide system clock.
    static std::shared_ptr<Clock> shared();
};

} // namespace quorin
