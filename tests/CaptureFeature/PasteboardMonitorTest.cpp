#include "CaptureFeature/PasteboardMonitor.h"
#include "Core/ManualClock.h"
#include "support/FakePasteboard.h"

#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakePasteboard;
using testing::textCapture;

class PasteboardMonitorTest : public ::testing::Test {
protected:
    std::unique_ptr<PasteboardMonitor> makeMonitor(bool initiallyPaused = false)
    {
        return std::make_unique<PasteboardMonitor>(PasteboardMonitor::Parameters{
            .clock = clock,
            .interval = 500ms,
            .pasteboard = FakePasteboard::client(board),
            .initiallyPaused = initiallyPaused,
            .onCapture =
                [this](const RawCapture &capture) {
                    captured.push_back(capture);
                    if (!holdHandling)
                        return QtFuture::makeReadyFuture();
                    handlings.push_back(std::make_shared<QPromise<void>>());
                    handlings.back()->start();
                    return handlings.back()->future();
                },
        });
    }

    // Ends the oldest handling that holdHandling kept open.
    void finishHandling()
    {
        const auto handling = handlings.front();
        handlings.erase(handlings.begin());
        handling->finish();
        QCoreApplication::sendPostedEvents();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    std::vector<RawCapture> captured;
    bool holdHandling = false;
    std::vector<std::shared_ptr<QPromise<void>>> handlings;
};

TEST_F(PasteboardMonitorTest, StartTakesTheCountThenEachChangeIsCapturedOnce)
{
    board->copy(textCapture("already there"));
    auto monitor = makeMonitor();
    monitor->start();
    monitor->start(); // a second start adds no second loop
    EXPECT_EQ(clock->pendingTimers(), 1);

    clock->advance(500ms);
    EXPECT_EQ(board->reads, 0);
    EXPECT_TRUE(captured.empty());

    // Two copies within one interval: one capture, of the latest content.
    board->copy(textCapture("first"));
    board->copy(textCapture("second"));
    clock->advance(499ms);
    EXPECT_TRUE(captured.empty());
    clock->advance(1ms);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].representations[0].data, "second");
    EXPECT_EQ(captured[0].changeCount, board->count);

    clock->advance(5s); // nothing changed: no further read
    EXPECT_EQ(board->reads, 1);
    EXPECT_EQ(captured.size(), 1u);
    // Quorin's own writes are never captured: the read takes only their types.
    EXPECT_EQ(board->ownWrites, std::vector{PasteboardClient::OwnWrite::typesOnly});
}

TEST_F(PasteboardMonitorTest, ACopyRightAfterStartOrResumeIsCapturedBeforeTheFirstTick)
{
    board->copy(textCapture("already there"));
    auto monitor = makeMonitor();
    monitor->start();
    // Its notification comes before the loop's first look.
    board->copyAndNotify(textCapture("just after start"));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].representations[0].data, "just after start");

    monitor->setPaused(true);
    board->copy(textCapture("while paused"));
    monitor->setPaused(false);
    board->copyAndNotify(textCapture("just after resume"));
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].representations[0].data, "just after resume");
}

TEST_F(PasteboardMonitorTest, NoSecondReadWhileACaptureIsPendingAndTheNextWaitFollowsItsEnd)
{
    board->deferReads = true;
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);
    board->copy(textCapture("slow"));
    clock->advance(500ms);
    ASSERT_EQ(board->pendingReads.size(), 1u);

    board->copy(textCapture("newer"));
    clock->advance(1h);
    EXPECT_EQ(board->reads, 1);
    EXPECT_EQ(clock->pendingTimers(), 0);

    board->completeRead(textCapture("newer"));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(clock->pendingTimers(), 1);

    // The wait starts when the capture is handled, not on the old schedule.
    board->copy(textCapture("after"));
    clock->advance(499ms);
    EXPECT_EQ(board->reads, 1);
    clock->advance(1ms);
    EXPECT_EQ(board->reads, 2);
}

TEST_F(PasteboardMonitorTest, PollNowFinishesWithItsTickAndDoesNothingForAChangeAlreadyBeingRead)
{
    board->deferReads = true;
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);
    board->copy(textCapture("copied"));
    clock->advance(500ms);
    ASSERT_EQ(board->pendingReads.size(), 1u);

    QFuture<void> sameChange = monitor->pollNow();
    EXPECT_TRUE(sameChange.isFinished());
    EXPECT_EQ(board->reads, 1);

    board->completeRead(textCapture("copied"));
    EXPECT_EQ(captured.size(), 1u);

    // A poll of a new change finishes only once its capture is handled.
    board->copy(textCapture("from the panel"));
    QFuture<void> poll = monitor->pollNow();
    EXPECT_FALSE(poll.isFinished());
    board->completeRead(textCapture("from the panel"));
    EXPECT_TRUE(poll.isFinished());
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].representations[0].data, "from the panel");
}

TEST_F(PasteboardMonitorTest, CapturesAreHandedOverOneAtATimeAndTheNextWaitFollowsTheHandling)
{
    holdHandling = true;
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);
    board->copy(textCapture("large"));
    clock->advance(500ms);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(clock->pendingTimers(), 0) << "no tick while the capture is handled";

    // The panel polls a newer copy meanwhile: read, but held back.
    board->copy(textCapture("small"));
    QFuture<void> poll = monitor->pollNow();
    EXPECT_EQ(board->reads, 2);
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_FALSE(poll.isFinished());

    finishHandling();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].representations[0].data, "small");
    EXPECT_EQ(clock->pendingTimers(), 1) << "the loop goes on once its own capture is handled";
    EXPECT_FALSE(poll.isFinished());
    finishHandling();
    EXPECT_TRUE(poll.isFinished());
}

// A file list of a million entries takes tens of milliseconds to free: the
// handler gets the capture as the only owner, so that the last reference can
// drop on the worker that stores it rather than on the GUI thread.
TEST_F(PasteboardMonitorTest, TheHandlerOwnsTheCaptureAloneWhileTheMonitorKeepsNone)
{
    board->deferReads = true;
    std::vector<RawCapture> kept;
    std::vector<bool> ownedAlone;
    PasteboardMonitor monitor(PasteboardMonitor::Parameters{
        .clock = clock,
        .interval = 500ms,
        .pasteboard = FakePasteboard::client(board),
        .initiallyPaused = false,
        .onCapture =
            [&](RawCapture capture) {
                ownedAlone.push_back(capture.representations.isDetached());
                kept.push_back(std::move(capture));
                return QtFuture::makeReadyFuture();
            },
    });
    monitor.start();
    clock->advance(500ms);
    board->copy(textCapture("a long file list"));
    clock->advance(500ms);
    board->completeRead(textCapture("a long file list"));

    ASSERT_EQ(ownedAlone, std::vector<bool>{true}) << "neither the read nor the monitor shares the capture";
    EXPECT_TRUE(kept[0].representations.isDetached()) << "the monitor let go of it after the handling";
}

TEST_F(PasteboardMonitorTest, AReadOfNothingConsumesTheChange)
{
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);

    ++board->count; // the clipboard emptied, or its owner stalled
    board->content.reset();
    clock->advance(500ms);
    EXPECT_EQ(board->reads, 1);
    clock->advance(2s);
    EXPECT_EQ(board->reads, 1);
    EXPECT_TRUE(captured.empty());

    board->copy(textCapture("next"));
    clock->advance(500ms);
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(PasteboardMonitorTest, PausedTicksAskNothingAndResumingForgetsTheCount)
{
    auto monitor = makeMonitor(/*initiallyPaused=*/true);
    EXPECT_TRUE(monitor->isPaused());
    monitor->start();
    board->copy(textCapture("while paused"));
    clock->advance(2s);
    monitor->pollNow();
    EXPECT_EQ(board->accessQueries, 0);
    EXPECT_EQ(board->countQueries, 0);

    monitor->setPaused(false);
    EXPECT_EQ(monitor->state(), MonitorState::recording());
    clock->advance(500ms); // the copy made while paused is not captured
    EXPECT_TRUE(captured.empty());

    // Resuming while recording also takes the count again: a change since the
    // last tick is then never captured.
    board->copy(textCapture("lost"));
    monitor->setPaused(false);
    clock->advance(500ms);
    EXPECT_TRUE(captured.empty());

    board->copy(textCapture("kept"));
    clock->advance(500ms);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].representations[0].data, "kept");
}

TEST_F(PasteboardMonitorTest, BlockedKeepsAskingKeepsTheCountAndRecoversByItself)
{
    auto monitor = makeMonitor();
    QSignalSpy changes(monitor.get(), &PasteboardMonitor::stateChanged);
    monitor->start();
    clock->advance(500ms);

    board->access = PasteboardAccessBehavior::alwaysDeny;
    board->copy(textCapture("while blocked"));
    clock->advance(2s); // four ticks, one notification
    EXPECT_EQ(monitor->state(), MonitorState::blocked());
    EXPECT_FALSE(monitor->isPaused());
    EXPECT_EQ(changes.count(), 1);

    // Pausing and resuming while blocked: recording again until the next tick.
    monitor->setPaused(true);
    EXPECT_EQ(monitor->state(), MonitorState::paused(PauseReason::byUser));
    monitor->setPaused(false);
    EXPECT_EQ(monitor->state(), MonitorState::recording());
    clock->advance(500ms);
    EXPECT_EQ(monitor->state(), MonitorState::blocked());

    board->access = PasteboardAccessBehavior::ask;
    clock->advance(500ms); // the resume forgot the count: this tick stores it
    EXPECT_EQ(monitor->state(), MonitorState::recording());
    EXPECT_TRUE(captured.empty());
}

TEST_F(PasteboardMonitorTest, ACopyMadeWhileBlockedIsCapturedWhenAccessReturns)
{
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);
    board->access = PasteboardAccessBehavior::alwaysDeny;
    clock->advance(500ms);
    board->copy(textCapture("while blocked"));
    clock->advance(500ms);
    board->access = PasteboardAccessBehavior::alwaysAllow;
    clock->advance(500ms);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].representations[0].data, "while blocked");
}

TEST_F(PasteboardMonitorTest, StopEndsTheLoopAndStartBeginsANewOneKeepingTheCount)
{
    board->deferReads = true;
    auto monitor = makeMonitor();
    monitor->start();
    clock->advance(500ms);
    board->copy(textCapture("pending at stop"));
    clock->advance(500ms);
    monitor->stop();
    // The read under way still hands its capture over, but arms no next wait.
    board->completeRead(textCapture("pending at stop"));
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_EQ(clock->pendingTimers(), 0);

    monitor->start();
    clock->advance(500ms); // the count survived: nothing new to read
    EXPECT_EQ(board->reads, 1);
    board->copy(textCapture("after restart"));
    clock->advance(500ms);
    EXPECT_EQ(board->reads, 2);
}

TEST_F(PasteboardMonitorTest, AChangeNotificationTicksAtOnceByTheLoopsRules)
{
    auto monitor = makeMonitor();
    monitor->start();
    board->notify(); // nothing changed since start
    EXPECT_EQ(board->reads, 0);

    board->copyAndNotify(textCapture("at once"));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].representations[0].data, "at once");

    // The loop goes on as before, and captures nothing twice.
    clock->advance(500ms);
    EXPECT_EQ(board->reads, 1);

    // A change whose notification never came: the next look takes it.
    board->copy(textCapture("unannounced"));
    clock->advance(499ms);
    EXPECT_EQ(captured.size(), 1u);
    clock->advance(1ms);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].representations[0].data, "unannounced");
}

TEST_F(PasteboardMonitorTest, AClipboardThatNotifiesEveryChangeIsWatchedWithoutTimedLooks)
{
    PasteboardClient client = FakePasteboard::client(board);
    client.notifiesEveryChange = true;
    PasteboardMonitor monitor(PasteboardMonitor::Parameters{
        .clock = clock,
        .interval = 500ms,
        .pasteboard = client,
        .initiallyPaused = false,
        .onCapture =
            [this](const RawCapture &capture) {
                captured.push_back(capture);
                return QtFuture::makeReadyFuture();
            },
    });
    monitor.start();
    EXPECT_EQ(clock->pendingTimers(), 0);
    const int looks = board->countQueries;
    clock->advance(10min);
    EXPECT_EQ(board->countQueries, looks) << "no look at the count by the clock";

    board->copyAndNotify(textCapture("notified"));
    ASSERT_EQ(captured.size(), 1u);
    // The panel's show still looks at once.
    board->copy(textCapture("looked for"));
    monitor.pollNow();
    ASSERT_EQ(captured.size(), 2u);

    // Neither a tick, a resume nor a restart arms a timed look.
    monitor.setPaused(true);
    monitor.setPaused(false);
    monitor.stop();
    monitor.start();
    EXPECT_EQ(clock->pendingTimers(), 0);
    board->copyAndNotify(textCapture("after a restart"));
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[2].representations[0].data, "after a restart");
}

TEST_F(PasteboardMonitorTest, NotificationsDuringAReadStartNoReadAndOneTickFollowsItsHandOver)
{
    board->deferReads = true;
    auto monitor = makeMonitor();
    monitor->start();
    board->notify();
    board->copyAndNotify(textCapture("first"));
    ASSERT_EQ(board->pendingReads.size(), 1u);

    board->copyAndNotify(textCapture("second"));
    board->copyAndNotify(textCapture("third"));
    EXPECT_EQ(board->reads, 1);

    board->completeRead(textCapture("first"));
    ASSERT_EQ(board->pendingReads.size(), 1u); // the one tick that followed
    board->completeRead(textCapture("third"));
    EXPECT_EQ(board->reads, 2);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].representations[0].data, "third");

    // No further tick is owed.
    board->notify();
    EXPECT_EQ(board->reads, 2);
    EXPECT_EQ(captured.size(), 2u);

    // The same holds for a read that the loop started.
    clock->advance(500ms);
    board->copy(textCapture("fourth"));
    clock->advance(500ms);
    ASSERT_EQ(board->pendingReads.size(), 1u);
    board->copyAndNotify(textCapture("fifth"));
    EXPECT_EQ(board->reads, 3);
    board->completeRead(textCapture("fourth"));
    board->completeRead(textCapture("fifth"));
    EXPECT_EQ(board->reads, 4);
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[3].representations[0].data, "fifth");
}

TEST_F(PasteboardMonitorTest, NotificationsReadNothingForAnUnchangedCountWhilePausedOrAfterStop)
{
    auto monitor = makeMonitor();
    monitor->start();
    board->notify();
    board->notify(); // the count has not moved
    EXPECT_EQ(board->reads, 0);

    monitor->setPaused(true);
    const int accessQueries = board->accessQueries;
    board->copyAndNotify(textCapture("while paused"));
    EXPECT_EQ(board->accessQueries, accessQueries);
    EXPECT_EQ(board->reads, 0);

    monitor->setPaused(false);
    board->notify(); // nothing changed since the resume
    EXPECT_EQ(board->reads, 0);
    monitor->stop();
    board->copyAndNotify(textCapture("after stop"));
    EXPECT_EQ(board->reads, 0);
    EXPECT_TRUE(board->subscribers.empty());

    // A pending follow-up tick is dropped by stop() as well.
    board->deferReads = true;
    monitor->start();
    board->copyAndNotify(textCapture("read at start"));
    ASSERT_EQ(board->pendingReads.size(), 1u);
    board->copyAndNotify(textCapture("owed a tick"));
    monitor->stop();
    board->completeRead(textCapture("read at start"));
    EXPECT_EQ(board->reads, 1);
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(PasteboardMonitorTest, AFailedReadCountsAsNothing)
{
    board->deferReads = true;
    auto monitor = makeMonitor();
    QFuture<void> poll = monitor->pollNow(); // stores the count
    board->copy(textCapture("unreadable"));
    poll = monitor->pollNow();
    ASSERT_EQ(board->pendingReads.size(), 1u);
    board->failRead();
    EXPECT_TRUE(poll.isFinished());
    EXPECT_TRUE(captured.empty());
}

} // namespace
} // namespace quorin
