#pragma once

#include "Sync/Engine/EngineControl.h"
#include "Sync/Engine/SyncActivationError.h"
#include "Sync/Engine/SyncEngineError.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin::testing {

// An engine the test steers: its start and its synchronisations block until
// the test releases them, each with a failure text or none. stop() ends a
// pending call with an error, as the real engine's does, unless the test
// makes the start ignore it (a start that slipped past the stop).
class FakeSyncEngine {
public:
    void releaseStart(std::optional<QString> failure = std::nullopt) { release(m_start, std::move(failure)); }
    void releaseSync(std::optional<QString> failure = std::nullopt) { release(m_sync, std::move(failure)); }

    int starts() const { return read(m_starts); }
    int stops() const { return read(m_stops); }
    int syncs() const { return read(m_syncs); }
    bool startPending() const { return read(m_start.waiting); }
    bool syncPending() const { return read(m_sync.waiting); }
    void ignoreStopWhileStarting() { m_startIgnoresStop = true; }

    // Changes the activity and tells the observers, as the engine's mirror
    // does on the GUI thread.
    void setActivity(bool sending, bool fetching, std::optional<QString> failure = std::nullopt)
    {
        m_sending = sending;
        m_fetching = fetching;
        m_failure = std::move(failure);
        notify();
    }
    // An exchange of the engine's own completes, leaving `setAside` records
    // it could not send.
    void completeExchange(qint64 setAside = 0)
    {
        ++m_completed;
        m_setAside = setAside;
        notify();
    }
    // An exchange of the engine's own saw the server go back to an earlier
    // state.
    void seeServerGoBack()
    {
        m_serverWentBack = true;
        notify();
    }
    int observers() const { return int(m_observers.size()); }

    static EngineControl control(const std::shared_ptr<FakeSyncEngine> &engine)
    {
        return EngineControl{
            .start = [engine] { engine->run(engine->m_start, engine->m_starts, !engine->m_startIgnoresStop); },
            .stop = [engine] { engine->stop(); },
            .syncNow = [engine] { engine->run(engine->m_sync, engine->m_syncs, true); },
            .isSending = [engine] { return engine->m_sending; },
            .isFetching = [engine] { return engine->m_fetching; },
            .lastFailure = [engine] { return engine->m_failure; },
            .completedExchanges = [engine] { return engine->m_completed; },
            .setAsideCount = [engine] { return engine->m_setAside; },
            .serverWentBack = [engine] { return engine->m_serverWentBack; },
            .observeActivity =
                [engine](std::function<void()> onChange) {
                    const int key = engine->m_nextObserver++;
                    engine->m_observers.emplace(key, std::move(onChange));
                    return Subscription([weak = std::weak_ptr<FakeSyncEngine>(engine), key] {
                        if (const auto alive = weak.lock())
                            alive->m_observers.erase(key);
                    });
                },
            .waitUntilIdle = [] {},
        };
    }

private:
    struct Call {
        bool waiting = false;
        std::optional<std::optional<QString>> outcome; // set: released, with a failure text or none
    };

    template<typename T>
    T read(const T &value) const
    {
        const std::lock_guard lock(m_mutex);
        return value;
    }

    void release(Call &call, std::optional<QString> failure)
    {
        const std::lock_guard lock(m_mutex);
        call.outcome = std::move(failure);
        m_changed.notify_all();
    }

    void run(Call &call, int &count, bool endsOnStop)
    {
        std::unique_lock lock(m_mutex);
        ++count;
        call.waiting = true;
        m_changed.wait(lock, [&] { return call.outcome.has_value() || (endsOnStop && m_stopped); });
        call.waiting = false;
        const std::optional<QString> failure =
            call.outcome ? *call.outcome : std::optional<QString>(QStringLiteral("Sync is not running."));
        call.outcome.reset();
        if (failure)
            throw SyncEngineError(SyncEngineError::Kind::refused, *failure);
    }

    void notify()
    {
        const auto observers = m_observers;
        for (const auto &[key, onChange] : observers)
            onChange();
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        ++m_stops;
        m_stopped = true;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Call m_start;
    Call m_sync;
    int m_starts = 0;
    int m_stops = 0;
    int m_syncs = 0;
    bool m_stopped = false;
    bool m_startIgnoresStop = false;
    // GUI thread.
    bool m_sending = false;
    bool m_fetching = false;
    std::optional<QString> m_failure;
    quint64 m_completed = 0;
    qint64 m_setAside = 0;
    bool m_serverWentBack = false;
    std::map<int, std::function<void()>> m_observers;
    int m_nextObserver = 0;
};

// The engine builder: a new fake engine per call, or the failure the test
// sets for the next call.
struct FakeSyncEngines {
    std::deque<std::shared_ptr<FakeSyncEngine>> built;
    std::optional<SyncActivationError> failNext;
    // Applied to each new engine before it is handed out.
    std::function<void(FakeSyncEngine &)> prepare;

    // Called on the service's pool.
    EngineControl make()
    {
        const std::lock_guard lock(mutex);
        if (failNext)
            throw *std::exchange(failNext, std::nullopt);
        auto engine = std::make_shared<FakeSyncEngine>();
        if (prepare)
            prepare(*engine);
        built.push_back(engine);
        return FakeSyncEngine::control(engine);
    }
    std::shared_ptr<FakeSyncEngine> last() const
    {
        const std::lock_guard lock(mutex);
        return built.empty() ? nullptr : built.back();
    }
    // The engine built `index`th, once it is.
    std::shared_ptr<FakeSyncEngine> at(size_t index) const
    {
        const std::lock_guard lock(mutex);
        return index < built.size() ? built[index] : nullptr;
    }
    mutable std::mutex mutex;
};

} // namespace quorin::testing
