/*
 * Tests a virtual clock whose time moves only through advance or setNow. Scheduled callbacks run
 * during advance in due order, with now() set to each timer's due time, and sleepFor blocks a
 * thread until virtual time passes its end. A SystemClock check at the end compares its nanosecond
 * reading with its date.
 */
#include "Core/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorin {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, FiresTimersInDueOrderWithNowAtTheirDueTime)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::vector<std::pair<std::string, qint64>> fired;
    // Each callback records the virtual milliseconds since start at the moment it runs, which
    // shows that now() equals the timer's due time, not the end of the advance.
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, start.msecsTo(clock.now())); }; };
    auto late = clock.schedule(300ms, record("late"));
    auto early = clock.schedule(100ms, record("early"));
    auto sameA = clock.schedule(200ms, record("sameA"));
    auto sameB = clock.schedule(200ms, record("sameB"));

    clock.advance(150ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, qint64>>{{"early", 100}}));
    clock.advance(1s);
    // The two 200 ms timers fire in the order they were scheduled, and the clock ends at 150 +
    // 1000 = 1150 ms.
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, qint64>>{
                         {"early", 100}, {"sameA", 200}, {"sameB", 200}, {"late", 300}}));
    EXPECT_EQ(start.msecsTo(clock.now()), 1150);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, TimersScheduledWhileFiringRunInTheSameAdvance)
{
    ManualClock clock;
    int ticks = 0;
    TimerHandle handle;
    // The callback reschedules itself 500 ms after it fires, so within 2200 ms it fires at 500,
    // 1000, 1500 and 2000, and the timer due at 2500 stays pending.
    std::function<void()> tick = [&] {
        ++ticks;
        handle = clock.schedule(500ms, tick);
    };
    handle = clock.schedule(500ms, tick);
    clock.advance(2200ms);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST(ManualClock, CancelledAndDestroyedHandlesNeverFire)
{
    ManualClock clock;
    bool fired = false;
    auto kept = clock.schedule(10ms, [&] { fired = true; });
    kept.cancel();
    {
        // Destroying the handle at the end of this block cancels its timer.
        auto dropped = clock.schedule(10ms, [&] { fired = true; });
    }
    clock.advance(1s);
    EXPECT_FALSE(fired);
    EXPECT_FALSE(kept.isActive());
}

// Cancelling must not touch the clock that is gone: the sanitizer pass
// (scripts/sanitize) fails this test when it does.
TEST(ManualClock, HandleMayOutliveTheClock)
{
    TimerHandle handle;
    {
        ManualClock clock;
        handle = clock.schedule(10ms, [] {});
    }
    handle.cancel();
}

TEST(ManualClock, SleepEndsWhenAnotherThreadAdvancesPastIt)
{
    ManualClock clock;
    std::atomic_bool woke = false;
    std::thread sleeper([&] {
        clock.sleepFor(1s);
        woke = true;
    });
    // Waiting until a thread is asleep makes the advances below count toward its 1 s sleep.
    clock.waitForSleepers(1);
    clock.advance(999ms);
    // The sleeper cannot have finished: its end lies 1 ms ahead in virtual time.
    EXPECT_FALSE(woke.load());
    clock.advance(1ms);
    sleeper.join();
    EXPECT_TRUE(woke.load());
}

TEST(ManualClock, SetNowMovesTheDateOnly)
{
    ManualClock clock;
    const QDateTime target(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // setNow changes the date without counting as elapsed uptime; advance then moves on from the
    // new date.
    clock.setNow(target);
    EXPECT_EQ(clock.now(), target);
    EXPECT_EQ(clock.uptime(), 0ns);
    clock.advance(1s);
    EXPECT_EQ(clock.now(), target.addSecs(1));
}

TEST(ManualClock, NanosecondsFollowAdvanceExactly)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    ManualClock clock(start);
    const qint64 base = start.toMSecsSinceEpoch() * 1'000'000;
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), base);
    clock.advance(1ns);
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), base + 1);
    clock.advance(999'998ns); // below a millisecond: now() does not move yet
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), base + 999'999);
    EXPECT_EQ(clock.now(), start);
    clock.advance(2h);
    // 2 hours is 7,200 s, that is 7,200,000,000,000 ns on top of the 999,999 ns already advanced.
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), base + 999'999 + 7'200'000'000'000);
}

TEST(SystemClock, NanosecondsAreTheRealTimeDate)
{
    SystemClock clock;
    const qint64 nanoseconds = clock.nanosecondsSinceEpoch();
    const qint64 milliseconds = clock.now().toMSecsSinceEpoch();
    // The real-time date, not the monotonic uptime.
    EXPECT_LT(std::abs(nanoseconds / 1'000'000 - milliseconds), 1000);
}

} // namespace
} // namespace quorin
