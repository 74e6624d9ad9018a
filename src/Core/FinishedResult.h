#pragma once

#include <QFuture>

#include <optional>

namespace quorin {

// The result of a finished future; nothing when it was cancelled, holds no
// result or ended with an exception. The exception goes no further: `failed`
// is called while it is being handled, so that std::current_exception() and
// currentExceptionText() name it. A future still running is waited for.
template<typename T, typename Failed>
std::optional<T> finishedResult(QFuture<T> future, Failed failed)
{
    try {
        future.waitForFinished(); // rethrows the exception the work ended with
    } catch (...) {
        failed();
        return std::nullopt;
    }
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

template<typename T>
std::optional<T> finishedResult(const QFuture<T> &future)
{
    return finishedResult(future, [] {});
}

} // namespace quorin
