#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace quorin {

// Continues `future` on the thread of `context` once it has finished, however
// it finished: `function` is called there with the finished future (which may
// be cancelled, or hold an exception that reading its result rethrows), and
// the returned future holds what `function` returns or throws. A future that
// has finished already continues at once, inside this call.
//
// When `context` is destroyed first, `function` is never called and the
// returned future ends cancelled. (This is what QFuture::then(context, ...)
// does from Qt 6.5 on; Qt 6.4's asserts that the context is still there, and
// never calls a continuation for a cancelled future.)
//
// Call it on the thread of `context`.
template<typename T, typename Function>
auto continueOn(QObject *context, const QFuture<T> &future, Function function)
    -> QFuture<std::invoke_result_t<Function &, const QFuture<T> &>>
{
    using Result = std::invoke_result_t<Function &, const QFuture<T> &>;
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> continued = promise->future();
    auto run = [promise, function = std::move(function)](const QFuture<T> &finished) mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                function(finished);
            } else {
                promise->addResult(function(finished));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (future.isFinished()) {
        run(future);
        return continued;
    }
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, run = std::move(run)]() mutable {
        watcher->deleteLater();
        run(watcher->future());
    });
    watcher->setFuture(future);
    return continued;
}

} // namespace quorin
