#pragma once

#include "Clients/Subscription.h"
#include "Settings/SettingsStore.h"
#include "SettingsFeature/SyncState.h"
#include "Sync/Engine/EngineControl.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class SyncActivationError;
class SyncKeyring;

// Switches sync on and off, and keeps the stored preference `iCloudSyncEnabled`
// in step with what really happened: true only once an engine has started,
// false after every failure and every switch-off, and never written when an
// activation begins (a process that ends while starting keeps the old value).
//
// Each activation asks `makeEngine` for a new engine and starts it; the
// building, the engine's blocking start and syncNow run on a pool of the
// service's own and continue here. Every activation and every switch-off raises the
// generation, and an activation applies its outcome only while the
// generation is still its own, so a late result never overrides a newer
// choice. While active, the engine's activity (sending, fetching, the last
// failed attempt, the records it could not send) is mirrored, and every
// exchange it completes, scheduled or asked for, sets `lastSyncAt`.
//
// GUI thread only.
class SyncService : public QObject {
    Q_OBJECT

public:
    // Builds an engine, not started: synchronous, on the service's pool;
    // throws only SyncActivationError.
    using MakeEngine = std::function<EngineControl()>;
    using Now = std::function<QDateTime()>;

    // `keyring`: the sync passphrase and key the engines' stores use, when
    // sync is encrypted.
    SyncService(SettingsStore settings, MakeEngine makeEngine, Now now, std::shared_ptr<SyncKeyring> keyring = nullptr,
                QObject *parent = nullptr);
    // Stops the engine as stopEngine() does.
    ~SyncService() override;
    SyncService(const SyncService &) = delete;
    SyncService &operator=(const SyncService &) = delete;

    const SyncState &state() const { return m_state; }
    bool isSending() const { return m_isSending; }
    bool isFetching() const { return m_isFetching; }
    // Why the engine's last exchange attempt failed; none after a success.
    const std::optional<QString> &lastFailure() const { return m_lastFailure; }
    // How many records the engine could not send (they stay on this computer).
    qint64 setAsideCount() const { return m_setAsideCount; }
    // Whether the engine saw the server put back to an earlier state since
    // it started.
    bool serverWentBack() const { return m_serverWentBack; }
    // On in starting and active: what the Sync pane's switch shows.
    bool isEnabledInUI() const { return m_state.is(SyncState::Case::starting) || m_state.is(SyncState::Case::active); }
    bool isActive() const { return m_state.is(SyncState::Case::active); }
    const SettingsStore &settings() const { return m_settings; }
    const std::shared_ptr<SyncKeyring> &keyring() const { return m_keyring; }
    const std::optional<EngineControl> &engine() const { return m_engine; }
    qint64 activationGeneration() const { return m_activationGeneration; }

    // At launch: when the stored preference is on, an activation is queued.
    void activateIfEnabled();
    // Off switches off at once; on queues an activation.
    void setEnabled(bool enabled);
    // Queues an activation (after a failure).
    void retry();
    // Queues a manual synchronisation.
    void synchronizeNow();

    // An activation: builds the engine and starts it (both away from the GUI
    // thread). Nothing while starting or active.
    void enable();
    // Switches off: the engine stops at once; the preference becomes false.
    void disable();
    // A manual synchronisation while active; on success `lastSyncAt` is the
    // date `now` gives. A failure is dropped without a word.
    void syncNow();

    // At quit: stops the engine and waits for the starts and
    // synchronisations under way, leaving the stored preference as it is, so
    // that the next launch resumes sync.
    void stopEngine();
    // Waits until the starts and synchronisations under way have returned;
    // their outcomes are delivered through the event loop.
    void waitForWork();

Q_SIGNALS:
    void stateChanged();
    void isSendingChanged();
    void isFetchingChanged();
    void lastFailureChanged();
    void setAsideCountChanged();
    void serverWentBackChanged();

private:
    void fail(const SyncActivationError &error);
    void start(qint64 generation, const EngineControl &handle);
    void started(qint64 generation, const EngineControl &handle, std::exception_ptr failure);
    void refreshActivity();
    void setState(const SyncState &state);
    void setActivity(bool sending, bool fetching, const std::optional<QString> &failure);
    void raiseGeneration();

    const SettingsStore m_settings;
    const MakeEngine m_makeEngine;
    const Now m_now;
    const std::shared_ptr<SyncKeyring> m_keyring;

    SyncState m_state = SyncState::off();
    bool m_isSending = false;
    bool m_isFetching = false;
    std::optional<QString> m_lastFailure;
    qint64 m_setAsideCount = 0;
    bool m_serverWentBack = false;
    // The engine's completed exchanges seen so far.
    quint64 m_completedExchanges = 0;
    std::optional<EngineControl> m_engine;
    qint64 m_activationGeneration = 0;
    // The generation, for the work on the pool: a start whose activation was
    // superseded before it began does not begin.
    const std::shared_ptr<std::atomic<qint64>> m_currentGeneration = std::make_shared<std::atomic<qint64>>(0);
    Subscription m_activity;
    QThreadPool m_work;
};

} // namespace quorin
