#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace quorin {

// Calls `then(future)` on `context`'s thread once `future` has finished
// (with a result, an exception or cancelled), always from the event loop,
// never inside this call. Nothing is called once `context` is gone. Call it
// on `context`'s thread.
template<typename T, typename Then>
void whenFinished(QObject *context, const QFuture<T> &future, Then then)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        then(watcher->future());
    });
    watcher->setFuture(future);
}

} // namespace quorin
