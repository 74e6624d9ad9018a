#pragma once

#include "Clients/Subscription.h"
#include "Sync/Engine/EngineControl.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace quorin {

class ActivityMirror;
class Clock;
class DatabaseWriter;
class RecordStore;
class SyncEngineWorker;

// The sync engine: exchanges the history's changes with a record store on a
// worker thread of its own (a QThread with an event loop), which also owns
// the store's connections. Every timer runs on the Clock, its action posted
// to the worker.
//
// Schedule: a send 1 s after the last local change (learnt from the writer's
// commit observation), and at most 5 s after the first; a fetch 0.3 s after a
// notification, every 5 min otherwise, and once right after start; after a
// failure, the next attempt after 1 s, doubling up to 5 min. An attempt a
// change starts meanwhile, and fails, leaves that schedule as it is.
//
// Built on any thread; the activity flags and the last failure are mirrored
// on the application's (GUI) thread, and the worker never waits for it.
class SyncEngine {
public:
    using Duration = std::chrono::nanoseconds;
    static constexpr Duration sendDelay = std::chrono::seconds(1);
    static constexpr Duration sendDelayLimit = std::chrono::seconds(5);
    static constexpr Duration notificationDelay = std::chrono::milliseconds(300);
    static constexpr Duration fetchInterval = std::chrono::minutes(5);
    static constexpr Duration firstBackoff = std::chrono::seconds(1);
    static constexpr Duration backoffLimit = std::chrono::minutes(5);

    SyncEngine(std::shared_ptr<DatabaseWriter> database, std::unique_ptr<RecordStore> store,
               std::shared_ptr<Clock> clock);
    ~SyncEngine();
    SyncEngine(const SyncEngine &) = delete;
    SyncEngine &operator=(const SyncEngine &) = delete;

    // 1. installs the capture when it is not installed (its start-up checks
    //    run then); 2. opens the store; returns; 3. checks the account and
    //    the zone, fetches, sends and subscribes to notifications. Throws
    //    SyncEngineError for a refusal or a metadata database that cannot
    //    be opened; an unreachable store lets it return, with lastFailure
    //    set, and the engine keeps trying.
    void start();
    void stop();
    void syncNow();

    bool isSending() const;
    bool isFetching() const;
    std::optional<QString> lastFailure() const;
    quint64 completedExchanges() const;
    qint64 setAsideCount() const;
    bool serverWentBack() const;
    Subscription observeActivity(std::function<void()> onChange);
    void waitUntilIdle();
    // For tests: how many change notifications the engine has received.
    int notificationCount() const { return m_notifications->load(); }

    // The handle whose closures hold `engine`.
    static EngineControl control(std::shared_ptr<SyncEngine> engine);

private:
    // Runs `task` on the worker and waits for it; rethrows what it throws.
    void runOnWorker(const std::function<void()> &task);

    const std::shared_ptr<DatabaseWriter> m_database;
    const std::shared_ptr<RecordStore> m_store;
    const std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ActivityMirror> m_mirror;

    std::mutex m_mutex; // guards the thread's life
    std::unique_ptr<QThread> m_thread;
    SyncEngineWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stopping;
    const std::shared_ptr<std::atomic<int>> m_notifications = std::make_shared<std::atomic<int>>(0);
};

} // namespace quorin
