/*
 * Checks continueOn, which runs a callback on a finished future in the thread of a context QObject
 * and returns a future of the callback's result. A future that is already finished continues
 * inside the call. A future finished on another thread continues later through the context's event
 * loop. Cancelled and failed futures still reach the callback, a destroyed context cancels the
 * returned future, and an exception thrown by the callback ends up in that future.
 */
#include "Core/ContinueOn.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QException>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace quorin {
namespace {

TEST(ContinueOn, AFinishedFutureContinuesAtOnceWithItsResult)
{
    QObject context;
    QPromise<int> promise;
    promise.start();
    promise.addResult(20);
    promise.finish();
    const QFuture<int> doubled =
        continueOn(&context, promise.future(), [](const QFuture<int> &finished) { return finished.result() * 2; });
    // The promise finished before continueOn was called, so the callback has already run inside
    // the call.
    ASSERT_TRUE(doubled.isFinished());
    EXPECT_EQ(doubled.result(), 40);
}

TEST(ContinueOn, AFutureFinishedElsewhereContinuesOnTheContextsThread)
{
    QObject context;
    QPromise<int> promise;
    promise.start();
    Qt::HANDLE ranOn = nullptr;
    const QFuture<void> continued =
        continueOn(&context, promise.future(), [&](const QFuture<int> &) { ranOn = QThread::currentThreadId(); });
    // Joining means the promise has finished before the check below, so only the missing event
    // loop keeps the continuation pending.
    std::thread([&] {
        promise.addResult(1);
        promise.finish();
    }).join();
    EXPECT_FALSE(continued.isFinished()) << "the call waits for the context's event loop";
    // qWaitFor spins this thread's event loop, which is the thread that owns the context.
    EXPECT_TRUE(QTest::qWaitFor([&] { return continued.isFinished(); }));
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST(ContinueOn, CancelledAndFailedFuturesContinueToo)
{
    QObject context;
    QStringList seen;
    {
        QPromise<int> cancelled;
        cancelled.start();
        continueOn(&context, cancelled.future(), [&](const QFuture<int> &finished) {
            seen << (finished.isCanceled() ? "cancelled" : "not cancelled");
        });
        // Dropped unfinished: cancelled.
    }
    // The cancelled continuation arrives through the event loop, so the test waits for it before
    // going on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }));
    QPromise<int> failed;
    failed.start();
    failed.setException(std::make_exception_ptr(QException()));
    failed.finish();
    continueOn(&context, failed.future(), [&](const QFuture<int> &finished) {
        try {
            finished.result();
            seen << "no exception";
        } catch (const QException &) {
            seen << "exception";
        }
    });
    // No wait is needed here because the failed future was finished before continueOn, so its
    // callback ran inside the call.
    EXPECT_EQ(seen, (QStringList{"cancelled", "exception"}));
}

TEST(ContinueOn, NothingRunsOnceTheContextIsGone)
{
    auto context = std::make_unique<QObject>();
    QPromise<int> promise;
    promise.start();
    bool ran = false;
    const QFuture<void> continued =
        continueOn(context.get(), promise.future(), [&](const QFuture<int> &) { ran = true; });
    // The context is destroyed while the promise is still unfinished.
    context.reset();
    promise.addResult(1);
    promise.finish();
    // Posted events get a chance to run, so a continuation that was wrongly delivered would show
    // up in ran.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(continued.isFinished());
    EXPECT_TRUE(continued.isCanceled());
}

TEST(ContinueOn, WhatTheContinuationThrowsEndsInItsFuture)
{
    QObject context;
    const QFuture<int> thrown =
        continueOn(&context, QtFuture::makeReadyFuture(), [](const QFuture<void> &) -> int { throw QException(); });
    ASSERT_TRUE(thrown.isFinished());
    EXPECT_THROW(thrown.result(), QException);
}

} // namespace
} // namespace quorin
