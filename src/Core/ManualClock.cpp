/*
 * A clock for tests whose elapsed time moves only through advance(). Shared State, guarded by one
 * mutex, holds the elapsed time, a wall offset set by setNow, the pending timers and a count of
 * threads blocked in sleepFor. Timer handles hold only a weak pointer, so cancelling after the
 * clock is gone does nothing.
 */
#include "Core/ManualClock.h"

namespace quorin {

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start))
{}

QDateTime ManualClock::now() const
{
    const std::lock_guard lock(m_state->mutex);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_state->elapsed + m_state->wallOffset);
    return m_start.addMSecs(ms.count()).toUTC();
}

qint64 ManualClock::nanosecondsSinceEpoch() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_start.toMSecsSinceEpoch() * 1'000'000 + (m_state->elapsed + m_state->wallOffset).count();
}

Clock::Duration ManualClock::uptime() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->elapsed;
}

TimerHandle ManualClock::schedule(Duration delay, std::function<void()> action)
{
    const std::lock_guard lock(m_state->mutex);
    // A negative delay is clamped to zero. The sequence number keeps the keys of timers that fall
    // due at the same time distinct.
    const Key key{m_state->elapsed + std::max(delay, Duration::zero()), m_state->nextSequence++};
    m_state->timers.emplace(key, std::move(action));
    return TimerHandle([weak = std::weak_ptr<State>(m_state), key] {
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            state->timers.erase(key);
        }
    });
}

void ManualClock::sleepFor(Duration delay)
{
    std::unique_lock lock(m_state->mutex);
    const Duration end = m_state->elapsed + delay;
    // Counting the sleeper and notifying lets waitForSleepers see that this thread is blocked
    // before a test advances the clock.
    ++m_state->sleepers;
    m_state->advanced.notify_all();
    m_state->advanced.wait(lock, [&] { return m_state->elapsed >= end; });
    --m_state->sleepers;
}

void ManualClock::advance(Duration delta)
{
    State &state = *m_state;
    std::unique_lock lock(state.mutex);
    const Duration target = state.elapsed + std::max(delta, Duration::zero());
    for (;;) {
        const auto next = state.timers.begin();
        if (next == state.timers.end() || next->first.due > target)
            break;
        // Elapsed time steps to each timer's due time before its action runs. With timers at 5 ms
        // and 8 ms and advance(10 ms), the actions run at 5 and then 8, and elapsed ends at 10.
        // max() keeps time from going back.
        state.elapsed = std::max(state.elapsed, next->first.due);
        auto action = std::move(next->second);
        state.timers.erase(next);
        // The lock is released while the action runs so that it can call into the clock. A timer
        // it schedules that falls due by the target is picked up by this loop.
        lock.unlock();
        state.advanced.notify_all();
        action();
        lock.lock();
    }
    state.elapsed = target;
    lock.unlock();
    state.advanced.notify_all();
}

void ManualClock::setNow(const QDateTime &date)
{
    const std::lock_guard lock(m_state->mutex);
    // The offset is chosen so that now() returns `date` at the current elapsed time; later
    // advances move the time forward from there.
    m_state->wallOffset = std::chrono::milliseconds(m_start.msecsTo(date))
                          - std::chrono::duration_cast<std::chrono::milliseconds>(m_state->elapsed);
}

void ManualClock::waitForSleepers(int count) const
{
    std::unique_lock lock(m_state->mutex);
    m_state->advanced.wait(lock, [&] { return m_state->sleepers >= count; });
}

int ManualClock::pendingTimers() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->timers.size());
}

} // namespace quorin
