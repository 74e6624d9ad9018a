#include "SettingsFeature/SyncService.h"

#include "Core/ContinueOn.h"
#include "Core/Logging.h"
#include "Sync/Engine/SyncActivationError.h"
#include "Sync/Sealing/SyncKeyring.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace quorin {

namespace {

// What a failed start threw, in full, fit to follow "Sync could not start. ".
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            return describe(wrapped.exception());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {}
    return QStringLiteral("An unknown error occurred.");
}

} // namespace

SyncService::SyncService(SettingsStore settings, MakeEngine makeEngine, Now now, std::shared_ptr<SyncKeyring> keyring,
                         QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_makeEngine(std::move(makeEngine))
    , m_now(std::move(now))
    , m_keyring(std::move(keyring))
{
    // Starts and synchronisations of different activations may overlap
    // briefly: a stopped engine's call is ending while the next one starts.
    m_work.setMaxThreadCount(4);
    m_work.setObjectName(QStringLiteral("SyncService"));
}

SyncService::~SyncService()
{
    stopEngine();
}

void SyncService::activateIfEnabled()
{
    if (m_settings.iCloudSyncEnabled().get())
        QMetaObject::invokeMethod(this, &SyncService::enable, Qt::QueuedConnection);
}

void SyncService::setEnabled(bool enabled)
{
    if (!enabled) {
        disable();
        return;
    }
    QMetaObject::invokeMethod(this, &SyncService::enable, Qt::QueuedConnection);
}

void SyncService::retry()
{
    QMetaObject::invokeMethod(this, &SyncService::enable, Qt::QueuedConnection);
}

void SyncService::synchronizeNow()
{
    QMetaObject::invokeMethod(this, &SyncService::syncNow, Qt::QueuedConnection);
}

void SyncService::raiseGeneration()
{
    ++m_activationGeneration;
    m_currentGeneration->store(m_activationGeneration);
}

void SyncService::enable()
{
    if (m_state.is(SyncState::Case::starting) || m_state.is(SyncState::Case::active))
        return;
    raiseGeneration();
    const qint64 generation = m_activationGeneration;
    m_activity.cancel();
    setState(SyncState::starting());
    qCInfo(lcSync).noquote() << QStringLiteral("Enabling sync…");

    // The engine is built on the pool too: setting sync up writes to the
    // history, whose writer a long prune, clear or import may hold.
    const QFuture<std::optional<EngineControl>> made =
        QtConcurrent::run(&m_work, [makeEngine = m_makeEngine, current = m_currentGeneration, generation] {
            // An activation superseded before it began builds nothing.
            return current->load() == generation ? std::optional(makeEngine()) : std::nullopt;
        });
    continueOn(this, made, [this, generation](const QFuture<std::optional<EngineControl>> &finished) {
        std::optional<EngineControl> handle;
        try {
            handle = QFuture<std::optional<EngineControl>>(finished).result(); // rethrows what the builder threw
        } catch (const SyncActivationError &error) {
            if (generation == m_activationGeneration)
                fail(error);
            return;
        } catch (...) {
            if (generation == m_activationGeneration)
                fail(SyncActivationError::engineConstruction(describe(std::current_exception())));
            return;
        }
        if (handle)
            start(generation, *handle);
    });
}

void SyncService::start(qint64 generation, const EngineControl &handle)
{
    if (generation != m_activationGeneration) {
        handle.stop();
        return;
    }
    // A handle held before is released without being stopped: only a failed
    // activation leaves one, and that one was stopped.
    m_engine = handle;
    const QFuture<void> start = QtConcurrent::run(&m_work, [handle, current = m_currentGeneration, generation] {
        // An activation superseded before its start began does not start.
        if (current->load() == generation)
            handle.start();
    });
    continueOn(this, start, [this, handle, generation](const QFuture<void> &finished) {
        std::exception_ptr failure;
        try {
            QFuture<void>(finished).waitForFinished(); // finished already: rethrows what start threw
        } catch (...) {
            failure = std::current_exception();
        }
        started(generation, handle, failure);
    });
}

void SyncService::started(qint64 generation, const EngineControl &handle, std::exception_ptr failure)
{
    if (generation != m_activationGeneration) {
        // Switched off meanwhile, which stopped this engine; a start that
        // slipped in after that stop is ended here.
        handle.stop();
        return;
    }
    if (failure) {
        handle.stop();
        m_engine.reset();
        fail(SyncActivationError::startFailure(describe(failure)));
        return;
    }
    setState(SyncState::active());
    m_settings.setICloudSyncEnabled(true);
    m_completedExchanges = 0;
    if (m_engine) {
        m_activity = m_engine->observeActivity([this] {
            if (m_state.is(SyncState::Case::active) && m_engine)
                refreshActivity();
        });
        refreshActivity();
    }
    qCInfo(lcSync).noquote() << QStringLiteral("Sync active.");
}

void SyncService::disable()
{
    raiseGeneration();
    m_activity.cancel();
    if (m_engine) {
        m_engine->stop();
        m_engine.reset();
    }
    setActivity(false, false, std::nullopt);
    setState(SyncState::off());
    m_settings.setICloudSyncEnabled(false);
    // A reset asked for runs only at the switch-on that follows it.
    if (m_keyring)
        m_keyring->dropReset();
    qCInfo(lcSync).noquote() << QStringLiteral("Sync disabled (local data kept).");
}

void SyncService::fail(const SyncActivationError &error)
{
    m_activity.cancel();
    setActivity(false, false, std::nullopt);
    setState(SyncState::failed(error.message()));
    m_settings.setICloudSyncEnabled(false);
    qCWarning(lcSync).noquote() << QStringLiteral("Sync failed (setting forced OFF): %1").arg(error.message());
}

void SyncService::syncNow()
{
    if (!m_state.is(SyncState::Case::active) || !m_engine)
        return;
    const EngineControl handle = *m_engine;
    const QFuture<void> done = QtConcurrent::run(&m_work, [handle] { handle.syncNow(); });
    continueOn(this, done, [this](const QFuture<void> &finished) {
        try {
            QFuture<void>(finished).waitForFinished(); // finished already: rethrows what syncNow threw
        } catch (...) {
            return; // a failed manual synchronisation is dropped without a word
        }
        // A synchronisation that completed did synchronise, even when a
        // newer activation is under way; only a switch-off keeps the time.
        if (m_state.is(SyncState::Case::active))
            m_settings.setLastSyncAt(m_now());
    });
}

void SyncService::stopEngine()
{
    raiseGeneration();
    m_activity.cancel();
    if (m_engine) {
        m_engine->stop();
        m_engine.reset();
    }
    // A stopped engine's start or synchronisation ends promptly; what has
    // not begun returns at once.
    waitForWork();
}

void SyncService::waitForWork()
{
    m_work.waitForDone();
}

void SyncService::refreshActivity()
{
    setActivity(m_engine->isSending(), m_engine->isFetching(), m_engine->lastFailure());
    const qint64 setAside = m_engine->setAsideCount();
    if (m_setAsideCount != setAside) {
        m_setAsideCount = setAside;
        Q_EMIT setAsideCountChanged();
    }
    if (const bool wentBack = m_engine->serverWentBack(); wentBack != m_serverWentBack) {
        m_serverWentBack = wentBack;
        Q_EMIT serverWentBackChanged();
    }
    // The engine synchronised: on its own schedule as after "Sync".
    const quint64 completed = m_engine->completedExchanges();
    if (completed > m_completedExchanges) {
        m_completedExchanges = completed;
        m_settings.setLastSyncAt(m_now());
    }
}

void SyncService::setActivity(bool sending, bool fetching, const std::optional<QString> &failure)
{
    if (m_isSending != sending) {
        m_isSending = sending;
        Q_EMIT isSendingChanged();
    }
    if (m_isFetching != fetching) {
        m_isFetching = fetching;
        Q_EMIT isFetchingChanged();
    }
    if (m_lastFailure != failure) {
        m_lastFailure = failure;
        Q_EMIT lastFailureChanged();
    }
}

void SyncService::setState(const SyncState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace quorin
