/*
 * Checks how PanelExecutors runs work and delivers its results. The live executors run general and
 * network work on threads other than the test's, and hand the continuation back to the context's
 * thread. The search and edits lanes run their jobs one at a time, in order, and the last copy of
 * the executors waits for them. A continuation whose context is destroyed first is never called.
 * Through runOn, an executor that throws or drops a job yields a future holding the exception, or
 * no result.
 */
#include "PanelFeature/Model/PanelExecutors.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace quorin {
namespace {

TEST(PanelExecutorsTest, LiveWorkRunsOnItsPoolAndContinuesOnTheContextsThread)
{
    QThreadPool network;
    const PanelExecutors executors = PanelExecutors::live(&network);
    QObject context;
    // Atomics because the jobs write these from pool threads while the test thread reads them
    // after waiting.
    std::atomic<QThread *> generalThread = nullptr;
    std::atomic<QThread *> networkThread = nullptr;
    QThread *continuationThread = nullptr;
    std::optional<int> sum;
    const QFuture<int> general = runOn(executors.general, [&] {
        generalThread = QThread::currentThread();
        return 40;
    });
    const QFuture<int> fromNetwork = runOn(executors.network, [&] {
        networkThread = QThread::currentThread();
        return 2;
    });
    // The continuation reads fromNetwork.result(), which blocks if the network job has not ended,
    // so the sum needs both jobs: 40 + 2 = 42.
    continueOn(&context, general, [&](const QFuture<int> &done) {
        continuationThread = QThread::currentThread();
        sum = *finishedResult(done) + fromNetwork.result();
    });
    // Waiting with qWaitFor spins the event loop, which is what lets the continuation queued for
    // `context` run on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sum.has_value(); }, 30000));
    EXPECT_EQ(sum, 42);
    EXPECT_NE(generalThread.load(), QThread::currentThread());
    EXPECT_NE(networkThread.load(), QThread::currentThread());
    EXPECT_NE(networkThread.load(), generalThread.load());
    EXPECT_EQ(continuationThread, QThread::currentThread());
}

// Searches, and deletions of items, each on a lane of their own: one at a
// time in order, and the last copy waits for the work still queued.
TEST(PanelExecutorsTest, LiveSearchesAndEditsRunOneAtATimeInOrder)
{
    // Member pointers let one body test both lanes; `executors.*lane` picks the lane on each pass.
    for (const auto lane : {&PanelExecutors::search, &PanelExecutors::edits}) {
        QThreadPool network;
        QStringList order;
        QSemaphore release;
        QFuture<void> second;
        {
            const PanelExecutors executors = PanelExecutors::live(&network);
            const QFuture<void> first = runOn(executors.*lane, [&] {
                // The first job blocks on the semaphore, so a lane that ran in parallel would let
                // "second" finish within the 100 ms wait below.
                release.acquire();
                order << QStringLiteral("first");
            });
            second = runOn(executors.*lane, [&] { order << QStringLiteral("second"); });
            EXPECT_FALSE(QTest::qWaitFor([&] { return second.isFinished(); }, 100)) << "it waits for the first";
            release.release();
        } // the last copy waits for the lane's work
        EXPECT_TRUE(second.isFinished());
        EXPECT_EQ(order, (QStringList{"first", "second"}));
    }
}

TEST(PanelExecutorsTest, AContextGoneBeforeTheWorkEndsIsNotCalled)
{
    QThreadPool network;
    const PanelExecutors executors = PanelExecutors::live(&network);
    QSemaphore release;
    bool called = false;
    {
        QObject gone;
        continueOn(&gone,
                   runOn(executors.network,
                         [&] {
                             release.acquire();
                             return 1;
                         }),
                   [&](const QFuture<int> &) { called = true; });
    }
    // The job is only released after `gone` has been destroyed, so its result arrives with no
    // context left to call.
    release.release();
    network.waitForDone();
    // Any continuation already posted would be delivered here; `called` staying false shows none
    // was run.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

TEST(PanelExecutorsTest, AFailedJobHoldsItsExceptionAndADroppedOneHasNoResult)
{
    // The executor runs the job at once on this thread, and the thrown exception is kept in the
    // future and rethrown by waitForFinished.
    QFuture<int> failed =
        runOn([](PanelExecutors::Job job) { job(); }, []() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failed.waitForFinished(), std::runtime_error);

    // The executor discards the job without calling it, yet the future is still finished, and
    // finishedResult gives nullopt rather than a value.
    const QFuture<int> dropped = runOn([](PanelExecutors::Job) {}, [] { return 1; });
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_EQ(finishedResult(dropped), std::nullopt);
}

} // namespace
} // namespace quorin
