#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class QThreadPool;

namespace quorin {

// Where the panel model's blocking calls run (these are what can take long:
// interpreting text, measuring and converting images, map snapshots, ranked
// searches, and every edit of the history, which waits for its writer). An executor takes a job and runs it away from the GUI thread;
// the model continues on its own thread once the job has finished
// (continueOn). Tests hand in queues that they run by hand.
struct PanelExecutors {
    using Job = std::function<void()>;
    using Executor = std::function<void(Job job)>;

    // Interpreting text, measuring and converting images.
    Executor general;
    // Map snapshots, which wait on the network.
    Executor network;
    // Ranked searches, one at a time in the order they were asked for: while
    // a query is typed, the searches of its earlier prefixes do not crowd
    // the processor, and one that is overtaken before it starts is skipped.
    Executor search;
    // Edits of the history, one at a time in the order they were asked for;
    // among them deletions of items: an item can hold a million rows, and its
    // deletion takes seconds.
    Executor edits;

    // `general` on the global thread pool, `network` on `networkPool`, which
    // must outlive every job handed to it, `search` and `edits` each on a
    // thread of its own that the last copy of the executors waits for (the
    // edits queued too: none is left half done) and ends.
    static PanelExecutors live(QThreadPool *networkPool);
};

// Hands `work` to `executor`. The future finishes with the work's result or
// its exception; it is cancelled when the executor drops the job unrun.
template<typename Work>
auto runOn(const PanelExecutors::Executor &executor, Work work) -> QFuture<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    executor([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace quorin
