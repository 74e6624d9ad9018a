#pragma once

#include "Core/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quorin {

// Virtual time for tests. Nothing happens until `advance` is called: it moves
// time forward and runs every timer that falls due on the way, in order of due
// time (timers due at the same instant run in the order they were scheduled),
// with `now()` set to each timer's due time while it runs. Timers scheduled by
// a running action fire in the same advance if they fall due within it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    QDateTime now() const override;
    // The virtual date to the nanosecond: `advance` moves it exactly.
    qint64 nanosecondsSinceEpoch() const override;
    Duration uptime() const override;
    TimerHandle schedule(Duration delay, std::function<void()> action) override;
    // Blocks until another thread advances the clock past the sleep's end.
    void sleepFor(Duration delay) override;

    // Moves time forward by `delta`, running the timers that fall due.
    void advance(Duration delta);
    // Runs the timers that are already due without moving time.
    void runDue() { advance(Duration::zero()); }
    // Sets the wall-clock date without touching the monotonic instant or timers.
    void setNow(const QDateTime &date);

    // Number of timers scheduled and not yet run or cancelled.
    int pendingTimers() const;
    // Blocks until at least `count` threads are inside sleepFor.
    void waitForSleepers(int count) const;

private:
    struct Key {
        Duration due;
        std::uint64_t sequence;
        friend auto operator<=>(const Key &, const Key &) = default;
    };
    // Shared with the timer handles, which may outlive the clock.
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable advanced; // time moved or a sleeper arrived
        Duration elapsed{0};
        Duration wallOffset{0};
        std::uint64_t nextSequence = 0;
        int sleepers = 0;
        std::map<Key, std::function<void()>> timers;
    };

    QDateTime m_start;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quorin
