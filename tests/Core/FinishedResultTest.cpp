/*
 * Checks finishedResult, which turns a finished QFuture<int> into an optional. It holds the value
 * when there is one, and is empty for no result, for cancellation, or for an exception. On an
 * exception it calls the given handler, where currentExceptionText() gives the exception's
 * message.
 */
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "support/QtPrinters.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorin {
namespace {

enum class Ending { result, noResult, cancelled, exception };

// Builds an already finished future that ends in the given way. In every case the promise is
// finished, so finishedResult never sees a running future.
QFuture<int> finished(Ending ending)
{
    QPromise<int> promise;
    promise.start();
    switch (ending) {
    case Ending::result:
        promise.addResult(7);
        break;
    case Ending::noResult:
        break;
    case Ending::cancelled:
        // The future is cancelled before finish(), so it ends as cancelled with no result.
        promise.future().cancel();
        break;
    case Ending::exception:
        promise.setException(std::make_exception_ptr(std::runtime_error("the work failed")));
        break;
    }
    promise.finish();
    return promise.future();
}

TEST(FinishedResult, TheResultOrNothingAndTheExceptionHandedToFailed)
{
    struct Case {
        Ending ending;
        std::optional<int> result;
        QString failure;
    };
    const Case cases[] = {
        {Ending::result, 7, {}},
        {Ending::noResult, std::nullopt, {}},
        {Ending::cancelled, std::nullopt, {}},
        {Ending::exception, std::nullopt, QStringLiteral("the work failed")},
    };
    for (const Case &c : cases) {
        const QFuture<int> future = finished(c.ending);
        QString failure;
        // failure stays empty unless the handler ran, which happens only in the exception case.
        EXPECT_EQ(finishedResult(future, [&] { failure = currentExceptionText(); }), c.result) << int(c.ending);
        EXPECT_EQ(failure, c.failure) << int(c.ending);
        // Passes the same exception future again without a handler: the result is still empty and
        // nothing escapes.
        EXPECT_EQ(finishedResult(future), c.result) << "without a handler nothing is thrown";
    }
}

} // namespace
} // namespace quorin
