/*
 * Runs the sync engine on its own QThread. SyncEngine owns that thread and a SyncEngineWorker
 * living on it, and hands the worker tasks only through queued posts via a shared Gate, so a post
 * made after the worker is gone is dropped. Its blocking calls wait on a promise. The worker
 * drives SyncExchange from local commits, server notifications and four timers (send, fetch,
 * retry, periodic), and records failures with a doubling backoff. It posts EngineActivity
 * snapshots to an ActivityMirror on the GUI thread, which answers the getters and notifies
 * observers only when a snapshot differs. stop() sets a shared flag, cancels the store until the
 * thread ends, then installs a fresh flag so start() can run again.
 */
#include "Sync/Engine/SyncEngine.h"

#include "Core/Clock.h"
#include "Core/Logging.h"
#include "Database/DatabaseWriter.h"
#include "Database/ObservationHandle.h"
#include "Sync/Engine/SyncEngineError.h"
#include "Sync/Exchange/SyncExchange.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Metadata/SyncStartupChecks.h"
#include "Sync/Stores/RecordStore.h"
#include "Sync/Stores/RecordStoreError.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <future>
#include <map>
#include <thread>
#include <vector>

namespace quorin {

namespace {

using Duration = SyncEngine::Duration;

// The tables whose commits start() observes as local changes to send.
const QStringList mirroredTables{QStringLiteral("clipboardItems"), QStringLiteral("itemRepresentations"),
                                 QStringLiteral("pinboards"), QStringLiteral("pinboardEntries")};

// Kinds without a case of their own (zoneNotFound, failed, or any unlisted value) fall through to
// failed; a cancelled store call counts as a stop.
SyncEngineError::Kind errorKind(RecordStoreError::Kind kind)
{
    switch (kind) {
    case RecordStoreError::Kind::refused:
        return SyncEngineError::Kind::refused;
    case RecordStoreError::Kind::unreachable:
        return SyncEngineError::Kind::unreachable;
    case RecordStoreError::Kind::cancelled:
        return SyncEngineError::Kind::stopped;
    case RecordStoreError::Kind::zoneNotFound:
    case RecordStoreError::Kind::failed:
        break;
    }
    return SyncEngineError::Kind::failed;
}

// Every stop or cancellation path throws this one error, so callers tell a stop from a failure by
// its kind.
SyncEngineError stoppedError()
{
    return SyncEngineError(SyncEngineError::Kind::stopped, QStringLiteral("Sync was stopped."));
}

} // namespace

// ---------------------------------------------------------------- the GUI thread's mirror

// What the worker reports.
struct EngineActivity {
    bool sending = false;
    bool fetching = false;
    // The message of the last failed attempt; succeeded() clears it.
    std::optional<QString> failure;
    quint64 completedExchanges = 0;
    // Copied from the exchange only after a successful exchange.
    qint64 setAside = 0;
    bool serverWentBack = false;

    // Lets update() drop a snapshot equal to the current one, so observers fire only on a real
    // change.
    friend bool operator==(const EngineActivity &, const EngineActivity &) = default;
};

// The activity as the GUI thread reads it, updated by posts from the worker.
class ActivityMirror : public QObject {
public:
    // Observers are copied under the lock and called outside it, so an observer may call
    // activity() or end its subscription without locking the non-recursive mutex twice.
    void update(EngineActivity activity)
    {
        std::vector<std::function<void()>> observers;
        {
            const std::lock_guard lock(m_mutex);
            if (activity == m_activity)
                return;
            m_activity = std::move(activity);
            for (const auto &[id, observer] : m_observers)
                observers.push_back(observer);
        }
        for (const auto &observer : observers)
            observer();
    }

    EngineActivity activity() const
    {
        const std::lock_guard lock(m_mutex);
        return m_activity;
    }

    // The subscription may outlive the mirror.
    static Subscription observe(const std::shared_ptr<ActivityMirror> &mirror, std::function<void()> onChange)
    {
        const std::lock_guard lock(mirror->m_mutex);
        // Ids start at 1 and are never reused, so ending a subscription erases only its own
        // observer.
        const quint64 id = ++mirror->m_nextObserver;
        mirror->m_observers.emplace(id, std::move(onChange));
        // Holds only a weak pointer: ending the subscription after the mirror is destroyed does
        // nothing.
        return Subscription([weak = std::weak_ptr<ActivityMirror>(mirror), id] {
            if (const auto mirror = weak.lock()) {
                const std::lock_guard lock(mirror->m_mutex);
                mirror->m_observers.erase(id);
            }
        });
    }

private:
    // Mutable so the const activity() can lock it.
    mutable std::mutex m_mutex;
    EngineActivity m_activity;
    std::map<quint64, std::function<void()>> m_observers;
    quint64 m_nextObserver = 0;
};

// ---------------------------------------------------------------- the worker

// Everything the engine does, on its worker thread.
class SyncEngineWorker : public QObject {
public:
    SyncEngineWorker(std::shared_ptr<DatabaseWriter> database, RecordStore &store, std::shared_ptr<Clock> clock,
                     ActivityMirror *mirror, std::shared_ptr<std::atomic<bool>> stopping,
                     std::shared_ptr<std::atomic<int>> notifications)
        : m_database(std::move(database))
        , m_store(store)
        , m_clock(std::move(clock))
        , m_mirror(mirror)
        , m_stopping(std::move(stopping))
        , m_notifications(std::move(notifications))
        , m_gate(std::make_shared<Gate>())
        , m_exchange(m_database, m_store)
    {
        // Timers, observations and the server subscription all reach this worker through the gate
        // until the destructor clears it.
        m_gate->worker = this;
        // The exchange polls the shared flag, so a long send or fetch can end early once stop()
        // sets it.
        m_exchange.stopRequested = [stopping = m_stopping] { return stopping->load(); };
        // Starts and ends are counted rather than flagged, so overlapping phases stay visible:
        // after two starts and one end of sending, m_sending is 1 and the mirror still reads
        // sending.
        m_exchange.onActivity = [this](SyncExchange::Activity activity, bool started) {
            (activity == SyncExchange::Activity::sending ? m_sending : m_fetching) += started ? 1 : -1;
            publish();
        };
    }

    ~SyncEngineWorker() override
    {
        // A post that takes the gate's mutex after this finds no worker and drops its task.
        const std::lock_guard lock(m_gate->mutex);
        m_gate->worker = nullptr;
    }

    // Any thread: runs `task` on the worker, after what was posted before.
    void post(std::function<void()> task) { post(m_gate, std::move(task)); }

    // Worker thread.
    void start()
    {
        checkStopping();
        try {
            // Capture is installed once; the startup checks run only on the start that installs
            // it, told whether the previous end was clean.
            if (!SyncCapture::isInstalled(*m_database)) {
                const SyncCapture::Installation installation = SyncCapture::install(*m_database, m_clock);
                SyncStartupChecks::run(*m_database, installation.previousEndWasClean,
                                       [stopping = m_stopping] { return stopping->load(); });
            }
        } catch (const SyncMetadataError &error) {
            throw SyncEngineError(SyncEngineError::Kind::metadata, error.message());
        }
        // What a start before could not send is tried again.
        try {
            // A store error while retrying the set-aside records is reported as a stop.
            m_exchange.retrySetAside();
        } catch (const RecordStoreError &) {
            throw stoppedError();
        }
        // Local changes are learnt from the commits of the four tables; the
        // engine's own writes (on this thread) are not changes to send.
        QThread *const self = QThread::currentThread();
        // The callback may run on any thread; commits made on the worker thread itself are
        // ignored, others post localChange().
        m_observation = m_database->observe(mirroredTables, [gate = m_gate, self] {
            if (QThread::currentThread() != self)
                post(gate, [](SyncEngineWorker &worker) { worker.localChange(); });
        });
        try {
            m_store.open();
            m_open = true;
        } catch (const RecordStoreError &error) {
            // A cancellation, or any failure after stop() began, ends the start as a stop.
            if (error.kind() == RecordStoreError::Kind::cancelled || m_stopping->load())
                throw stoppedError();
            // failed() records the message and arms the retry; only a refusal is thrown, while
            // other kinds return normally and leave the retry to reconnect.
            failed(error.message());
            if (error.kind() == RecordStoreError::Kind::refused)
                throw SyncEngineError(SyncEngineError::Kind::refused, error.message());
            return; // unreachable: the engine keeps trying
        }
        // The first exchange both sends and fetches, queued behind anything already posted.
        post([this] { exchange(true, true); });
    }

    // Sends before fetching, so a send failure skips the fetch. Unlike exchange(), it rethrows to
    // the caller after failed() has recorded the error and armed a retry.
    void syncNow()
    {
        checkStopping();
        try {
            connect();
            m_exchange.sendAll();
            m_exchange.fetchAll();
            succeeded();
        } catch (const RecordStoreError &error) {
            if (error.kind() == RecordStoreError::Kind::cancelled || m_stopping->load())
                throw stoppedError();
            failed(error.message());
            throw SyncEngineError(errorKind(error.kind()), error.message());
        } catch (const std::exception &error) {
            failed(QString::fromUtf8(error.what()));
            throw SyncEngineError(SyncEngineError::Kind::failed, QString::fromUtf8(error.what()));
        }
    }

    // Ends everything; touches no data.
    void shutdown()
    {
        // Timers, the subscription and the observation go first, so no new work arrives; counters
        // are zeroed and published so the GUI reads idle.
        for (Timer *timer : {&m_sendTimer, &m_fetchTimer, &m_retryTimer, &m_periodicTimer})
            cancel(*timer);
        m_subscription.cancel();
        m_observation = ObservationHandle();
        m_store.close();
        m_open = false;
        m_sending = 0;
        m_fetching = 0;
        publish();
    }

    // Whether, besides the task asking, nothing is posted and no timer is
    // due at the clock's current time.
    bool isIdle() const
    {
        // m_posted counts tasks queued but not yet begun; the task asking has already taken itself
        // off the count.
        if (m_posted.load() > 0)
            return false;
        const Duration now = m_clock->uptime();
        // Only timers due by the current uptime count, so a timer armed for later leaves the
        // worker idle on a clock that is not advanced.
        return std::none_of(m_due.cbegin(), m_due.cend(), [now](const auto &due) { return due.second <= now; });
    }

private:
    // Posting through the gate never reaches a worker that is gone.
    struct Gate {
        std::mutex mutex;
        SyncEngineWorker *worker = nullptr;
    };

    // The count rises under the gate's mutex before queueing and falls as the task begins; the
    // queued call runs on the worker's thread after earlier posts.
    static void post(const std::shared_ptr<Gate> &gate, std::function<void(SyncEngineWorker &)> task)
    {
        const std::lock_guard lock(gate->mutex);
        SyncEngineWorker *worker = gate->worker;
        if (!worker)
            return;
        ++worker->m_posted;
        QMetaObject::invokeMethod(
            worker,
            [worker, task = std::move(task)] {
                --worker->m_posted;
                task(*worker);
            },
            Qt::QueuedConnection);
    }

    static void post(const std::shared_ptr<Gate> &gate, std::function<void()> task)
    {
        post(gate, [task = std::move(task)](SyncEngineWorker &) { task(); });
    }

    // The id keys m_due; 0 means unarmed, since armed ids start at 1.
    struct Timer {
        TimerHandle handle;
        quint64 id = 0;
    };

    // A clock callback may already be queued when the handle is cancelled; erasing the id makes
    // that late task do nothing.
    void cancel(Timer &timer)
    {
        timer.handle.cancel();
        m_due.erase(timer.id);
        timer.id = 0;
    }

    // Runs `action` on the worker `delay` from now on the clock.
    void arm(Timer &timer, Duration delay, std::function<void()> action)
    {
        // Re-arming cancels the previous schedule, so each Timer has at most one pending action;
        // the action runs only while its id is still in m_due.
        cancel(timer);
        timer.id = ++m_nextTimer;
        timer.handle = m_clock->schedule(delay, [gate = m_gate, id = timer.id, action = std::move(action)] {
            post(gate, [id, action](SyncEngineWorker &worker) {
                if (worker.m_due.erase(id) > 0)
                    action();
            });
        });
        // Read after scheduling: the clock may move on another thread meanwhile, and a due time
        // read before could then pass while the clock's own lies ahead, so that the worker
        // would never count as idle.
        m_due[timer.id] = m_clock->uptime() + delay;
    }

    // True when armed and due no later than now plus `delay`; notified() uses it to keep an
    // earlier fetch and pull a later one in.
    bool armedWithin(const Timer &timer, Duration delay) const
    {
        const auto due = m_due.find(timer.id);
        return due != m_due.end() && due->second <= m_clock->uptime() + delay;
    }

    void checkStopping() const
    {
        if (m_stopping->load())
            throw stoppedError();
    }

    void publish()
    {
        // The snapshot is taken here, on the worker, and applied on the mirror's thread by a
        // queued call.
        ActivityMirror *const mirror = m_mirror;
        QMetaObject::invokeMethod(
            mirror,
            [mirror, activity = EngineActivity{m_sending > 0, m_fetching > 0, m_lastFailure, m_completed, m_setAside,
                                               m_exchange.serverWentBackCount() > 0}] { mirror->update(activity); },
            Qt::QueuedConnection);
    }

    // Debounce: each change moves the send to now + sendDelay, but never past the first change +
    // sendDelayLimit. Say the delay were 2 s and the limit 10 s: changes every second from t=0
    // keep moving the send until it is held at t=10.
    void localChange()
    {
        const Duration now = m_clock->uptime();
        if (!m_firstChange)
            m_firstChange = now;
        const Duration due = std::min(now + SyncEngine::sendDelay, *m_firstChange + SyncEngine::sendDelayLimit);
        arm(m_sendTimer, due - now, [this] {
            // Cleared before exchanging, so changes made during the exchange open a new window.
            m_firstChange.reset();
            exchange(true, false);
        });
    }

    // The shared counter records every notification; a burst of them yields one fetch after
    // notificationDelay.
    void notified()
    {
        ++*m_notifications;
        if (!armedWithin(m_fetchTimer, SyncEngine::notificationDelay))
            arm(m_fetchTimer, SyncEngine::notificationDelay, [this] { exchange(false, true); });
    }

    // Opens the store, checks the account and zone and subscribes, as far
    // as not done since the last failure.
    void connect()
    {
        // Each step is skipped once done; failed() resets all three, so the next attempt redoes
        // them.
        if (!m_open) {
            m_store.open();
            m_open = true;
        }
        if (!m_checked) {
            m_exchange.checkAccountAndZone();
            m_checked = true;
        }
        if (!m_subscription.isActive()) {
            m_subscription =
                m_store.subscribe([gate = m_gate] { post(gate, [](SyncEngineWorker &worker) { worker.notified(); }); });
        }
    }

    // One scheduled exchange; failures are recorded and retried.
    void exchange(bool send, bool fetch)
    {
        // When both are asked for, fetching comes first; a fetch-only exchange still sends if
        // changes are pending.
        if (m_stopping->load())
            return;
        try {
            connect();
            if (fetch)
                m_exchange.fetchAll();
            if (send || m_exchange.pendingCount() > 0)
                m_exchange.sendAll();
            succeeded();
            // The periodic fetch is re-armed only after a successful fetch; after a failure the
            // retry timer takes over.
            if (fetch)
                arm(m_periodicTimer, SyncEngine::fetchInterval, [this] { exchange(false, true); });
        } catch (const RecordStoreError &error) {
            // A cancellation during a stop is silent; one outside a stop is recorded as a failure.
            if (error.kind() == RecordStoreError::Kind::cancelled && m_stopping->load())
                return;
            failed(error.message());
        } catch (const std::exception &error) {
            if (m_stopping->load())
                return;
            failed(QString::fromUtf8(error.what()));
        }
    }

    // Ends the failing streak: the pending retry is cancelled, the backoff reset, the exchange
    // counted and the set-aside count refreshed.
    void succeeded()
    {
        cancel(m_retryTimer);
        m_backoff = SyncEngine::firstBackoff;
        m_failing = false;
        m_lastFailure.reset();
        ++m_completed;
        m_setAside = m_exchange.setAsideCount();
        publish();
    }

    // Records the failure, closes the store and tries again after the
    // backoff, which doubles up to its limit. An attempt that fails while a
    // retry is due already (one a copy started) leaves that retry as it is:
    // copies made while the server is away never put it off.
    void failed(const QString &message)
    {
        // The log gets one warning per streak of failures; the mirror is updated only when the
        // message changes.
        if (!m_failing) {
            qCWarning(lcSync).noquote() << QStringLiteral("Sync failed: %1").arg(message);
            m_failing = true;
        }
        if (m_lastFailure != message) {
            m_lastFailure = message;
            publish();
        }
        m_subscription.cancel();
        m_store.close();
        m_open = false;
        m_checked = false;
        if (m_due.contains(m_retryTimer.id))
            return;
        arm(m_retryTimer, m_backoff, [this] { exchange(true, true); });
        // Say the first backoff were 1 s and the limit 8 s: retries follow after 1, 2, 4, 8, 8
        // seconds.
        m_backoff = std::min(m_backoff * 2, Duration(SyncEngine::backoffLimit));
    }

    const std::shared_ptr<DatabaseWriter> m_database;
    RecordStore &m_store;
    const std::shared_ptr<Clock> m_clock;
    ActivityMirror *const m_mirror;
    const std::shared_ptr<std::atomic<bool>> m_stopping;
    const std::shared_ptr<std::atomic<int>> m_notifications;
    const std::shared_ptr<Gate> m_gate;
    SyncExchange m_exchange;

    // Atomic because post() raises it from any thread.
    std::atomic<int> m_posted{0};
    // The uptime at which each armed timer id is due; an id missing here means its action will not
    // run.
    std::map<quint64, Duration> m_due;
    quint64 m_nextTimer = 0;
    Timer m_sendTimer, m_fetchTimer, m_retryTimer, m_periodicTimer;
    // The uptime of the first local change since the send timer last fired.
    std::optional<Duration> m_firstChange;
    Duration m_backoff = SyncEngine::firstBackoff;
    bool m_failing = false;
    bool m_open = false;
    bool m_checked = false;
    Subscription m_subscription;
    ObservationHandle m_observation;
    int m_sending = 0;
    int m_fetching = 0;
    std::optional<QString> m_lastFailure;
    quint64 m_completed = 0;
    qint64 m_setAside = 0;
};

// ---------------------------------------------------------------- the engine

SyncEngine::SyncEngine(std::shared_ptr<DatabaseWriter> database, std::unique_ptr<RecordStore> store,
                       std::shared_ptr<Clock> clock)
    : m_database(std::move(database))
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_mirror(std::make_shared<ActivityMirror>())
    , m_stopping(std::make_shared<std::atomic<bool>>(false))
{
    // The mirror's updates run on the GUI thread, also for an engine built
    // on a worker.
    if (const QCoreApplication *application = QCoreApplication::instance())
        m_mirror->moveToThread(application->thread());
}

// Stopping here joins the thread before the store and mirror are destroyed.
SyncEngine::~SyncEngine()
{
    stop();
}

// Posts under m_mutex, so stop() cannot delete the worker meanwhile, but waits outside it so
// stop() can proceed. The task's exceptions reach the caller through the promise.
void SyncEngine::runOnWorker(const std::function<void()> &task)
{
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> done = promise->get_future();
    {
        const std::lock_guard lock(m_mutex);
        if (!m_worker)
            throw SyncEngineError(SyncEngineError::Kind::stopped, QStringLiteral("Sync is not running."));
        m_worker->post([task, promise] {
            try {
                task();
                promise->set_value();
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    }
    try {
        done.get();
    } catch (const std::future_error &) {
        throw stoppedError(); // the worker ended before it ran the task
    }
}

// Does nothing while a thread exists. If the worker's start throws, the thread keeps running, and
// later calls return at once until stop().
void SyncEngine::start()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_thread)
            return;
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("Sync"));
        m_worker = new SyncEngineWorker(m_database, *m_store, m_clock, m_mirror.get(), m_stopping, m_notifications);
        m_worker->moveToThread(m_thread.get());
        m_thread->start();
    }
    SyncEngineWorker *const worker = m_worker;
    runOnWorker([worker] { worker->start(); });
}

void SyncEngine::stop()
{
    const std::lock_guard lock(m_mutex);
    if (!m_thread)
        return;
    // The shutdown task is queued after earlier tasks; quitting ends the thread's event loop once
    // it has run.
    m_stopping->store(true);
    SyncEngineWorker *const worker = m_worker;
    worker->post([worker] {
        worker->shutdown();
        QThread::currentThread()->quit();
    });
    // A call that began just before the flag was set is cancelled as well.
    do {
        // Cancels the store every 50 ms until the thread finishes.
        m_store->cancel();
    } while (!m_thread->wait(50));
    // Safe to delete here because the thread has ended; the destructor clears the gate.
    delete m_worker;
    m_worker = nullptr;
    m_thread.reset();
    // A later start() begins unstopped, while anything still holding the old flag keeps reading
    // true.
    m_stopping = std::make_shared<std::atomic<bool>>(false);
    ActivityMirror *const mirror = m_mirror.get();
    QMetaObject::invokeMethod(
        mirror,
        [mirror] {
            // Keeps the failure and counts of the last session but shows nothing in flight.
            EngineActivity stopped = mirror->activity();
            stopped.sending = false;
            stopped.fetching = false;
            mirror->update(stopped);
        },
        Qt::QueuedConnection);
}

void SyncEngine::syncNow()
{
    SyncEngineWorker *worker = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        worker = m_worker;
    }
    if (!worker)
        throw SyncEngineError(SyncEngineError::Kind::stopped, QStringLiteral("Sync is not running."));
    // runOnWorker checks the worker again under the lock, since stop() may run between the two
    // checks.
    runOnWorker([worker] { worker->syncNow(); });
}

bool SyncEngine::isSending() const
{
    // The getters read the mirror, which trails the worker by one queued update.
    return m_mirror->activity().sending;
}

bool SyncEngine::isFetching() const
{
    return m_mirror->activity().fetching;
}

std::optional<QString> SyncEngine::lastFailure() const
{
    return m_mirror->activity().failure;
}

quint64 SyncEngine::completedExchanges() const
{
    return m_mirror->activity().completedExchanges;
}

qint64 SyncEngine::setAsideCount() const
{
    return m_mirror->activity().setAside;
}

bool SyncEngine::serverWentBack() const
{
    return m_mirror->activity().serverWentBack;
}

Subscription SyncEngine::observeActivity(std::function<void()> onChange)
{
    return ActivityMirror::observe(m_mirror, std::move(onChange));
}

// Polls every millisecond; a stop, before or during a poll, ends the wait.
void SyncEngine::waitUntilIdle()
{
    for (;;) {
        SyncEngineWorker *worker = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            worker = m_worker;
        }
        if (!worker)
            return;
        bool idle = false;
        try {
            runOnWorker([worker, &idle] { idle = worker->isIdle(); });
        } catch (const SyncEngineError &) {
            return; // stopped meanwhile
        }
        if (idle)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

EngineControl SyncEngine::control(std::shared_ptr<SyncEngine> engine)
{
    // Every closure holds the shared pointer, so the engine lives as long as any copy of the
    // EngineControl.
    return EngineControl{
        .start = [engine] { engine->start(); },
        .stop = [engine] { engine->stop(); },
        .syncNow = [engine] { engine->syncNow(); },
        .isSending = [engine] { return engine->isSending(); },
        .isFetching = [engine] { return engine->isFetching(); },
        .lastFailure = [engine] { return engine->lastFailure(); },
        .completedExchanges = [engine] { return engine->completedExchanges(); },
        .setAsideCount = [engine] { return engine->setAsideCount(); },
        .serverWentBack = [engine] { return engine->serverWentBack(); },
        .observeActivity =
            [engine](std::function<void()> onChange) { return engine->observeActivity(std::move(onChange)); },
        .waitUntilIdle = [engine] { engine->waitUntilIdle(); },
    };
}

} // namespace quorin
