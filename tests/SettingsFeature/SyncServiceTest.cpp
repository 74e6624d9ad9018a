/*
 * Unit tests for SyncService, run over FakeSyncEngines, a ManualClock, an INI preference file and
 * a capture of the sync log. The service queues calls such as setEnabled and activateIfEnabled,
 * and its state changes only when posted events are delivered. Engine starts and synchronisations
 * run off the GUI thread, and the fakes hold them until the test releases them. Each test
 * therefore steps through setEnabled, deliver, waitForStart, a release, then waitForState or
 * settle. It then checks the state, the stored preference, the log lines, the engines built, and
 * the activity properties and signals.
 */
#include "FakeSyncEngine.h"

#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "SettingsFeature/SyncService.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {

// googletest calls this to print a SyncState in failure messages. The names array is indexed by
// the case as an int, so it follows SyncState's case order, and a failed state also prints its
// message.
void PrintTo(const SyncState &state, std::ostream *out)
{
    static const char *const names[] = {"off", "starting", "active", "failed"};
    *out << names[int(state.kind())];
    if (state.is(SyncState::Case::failed))
        *out << "(\"" << state.message().toStdString() << "\")";
}

namespace testing {
namespace {

using namespace std::chrono_literals;

// The exact log lines the service writes, compared in order against the captured log.
const QString enabling = QStringLiteral("Enabling sync…");
const QString active = QStringLiteral("Sync active.");
const QString disabled = QStringLiteral("Sync disabled (local data kept).");
const QString notSetUp = QStringLiteral("Sync is not set up. Enter the address of your PostgreSQL server above.");

// Log line for a failed activation, which the service also stores as off.
QString failed(const QString &message)
{
    return QStringLiteral("Sync failed (setting forced OFF): ") + message;
}

// A service over fake engines, a manual clock and a preference file.
struct ServiceRig {
    // The preference is written before the service is built, so the service reads it as an earlier
    // run's value.
    explicit ServiceRig(std::optional<bool> storedAtLaunch = std::nullopt)
    {
        if (storedAtLaunch) // as an earlier run left it
            settings.setICloudSyncEnabled(*storedAtLaunch);
        // The engine factory and clock lambdas capture this, so the rig must outlive the service.
        // The destructor therefore resets the service before any other member goes.
        service = std::make_unique<SyncService>(
            settings, [this] { return engines.make(); }, [this] { return clock->now(); });
    }
    ~ServiceRig()
    {
        // The engines' pending calls end with the stop.
        service.reset();
    }

    // folder is declared before settings, so the path exists when this runs in the member
    // initialiser.
    SettingsStore openSettings() const
    {
        return SettingsStore(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat));
    }
    // The preference as a new process would read it.
    std::optional<bool> storedEnabled() const
    {
        // A separate QSettings on the same file reads what a new process would see. A missing key
        // gives nullopt.
        QSettings file(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat);
        const QVariant value = file.value(QStringLiteral("quorinICloudSyncEnabled"));
        if (!value.isValid())
            return std::nullopt;
        return value.toBool();
    }

    // Delivers the queued calls.
    static void deliver() { QCoreApplication::sendPostedEvents(); }
    // Waits until every start and synchronisation under way has returned,
    // then delivers their outcomes.
    void settle()
    {
        // waitForWork blocks until the pending starts and synchronisations return. Their results
        // arrive as posted events, which deliver then applies.
        service->waitForWork();
        deliver();
    }
    bool waitForState(const SyncState &state)
    {
        return QTest::qWaitFor([&] { return service->state() == state; }, 30000);
    }
    // An engine is built and its start is running.
    bool waitForStart(int engine = -1)
    {
        return QTest::qWaitFor(
            [&] {
                // A negative index means the most recently built engine. The null check covers the
                // case where no engine has been built yet.
                const auto built = engine < 0 ? engines.last() : engines.at(size_t(engine));
                return built && built->startPending();
            },
            30000);
    }
    // Switches on and waits until the engine has started.
    void activate()
    {
        // The activation is queued, so it is delivered before waiting for the start, which the
        // fake then releases to reach active.
        service->setEnabled(true);
        deliver();
        ASSERT_TRUE(waitForStart());
        engines.last()->releaseStart();
        ASSERT_TRUE(waitForState(SyncState::active()));
    }

    QTemporaryDir folder;
    SettingsStore settings = openSettings();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeSyncEngines engines;
    LogCapture log{lcSync()};
    std::unique_ptr<SyncService> service;
};

// The activation's edge cases, each from a new service: what the test does,
// and the state, stored preference, log and number of engines built after.
struct Case {
    const char *name;
    std::optional<bool> storedAtLaunch;
    std::function<void(ServiceRig &)> steps;
    SyncState state;
    std::optional<bool> stored;
    QStringList log;
    // The number of engines the factory built, read from engines.built after the steps.
    size_t built;
};

TEST(SyncService, ActivationsSwitchOffsAndFailures)
{
    // A builder failure that carries the "not set up" message, which the service shows as its
    // failure text.
    const SyncActivationError notSetUpError = SyncActivationError::missingEntitlement(notSetUp);
    const QList<Case> cases = {
        {"two quick switch-ons build one engine",
         std::nullopt,
         [](ServiceRig &rig) {
             rig.service->setEnabled(true);
             rig.service->setEnabled(true);
             EXPECT_EQ(rig.service->state(), SyncState::off()); // queued, never inside the call
             ServiceRig::deliver();
             EXPECT_EQ(rig.service->state(), SyncState::starting());
             EXPECT_TRUE(rig.service->isEnabledInUI());
             // The second setEnabled(true) was coalesced with the first, so only one engine is
             // built.
             ASSERT_TRUE(rig.waitForStart());
             rig.engines.last()->releaseStart();
             ASSERT_TRUE(rig.waitForState(SyncState::active()));
             EXPECT_TRUE(rig.service->isActive());
         },
         SyncState::active(),
         true,
         {enabling, active},
         1},
        {"switching off while starting stops the engine at once",
         std::nullopt,
         [](ServiceRig &rig) {
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart());
             rig.service->setEnabled(false);
             // The stop reaches the engine inside setEnabled(false) itself, not later through the
             // queue.
             EXPECT_EQ(rig.engines.last()->stops(), 1);
             EXPECT_EQ(rig.service->state(), SyncState::off());
             EXPECT_FALSE(rig.service->engine());
             rig.settle(); // the start ends with the stop's error: dropped
         },
         SyncState::off(),
         false,
         {enabling, disabled},
         1},
        {"a late success after the switch-off changes nothing",
         std::nullopt,
         [](ServiceRig &rig) {
             // prepare runs on each engine built. Here the fake ignores a stop while its start is
             // pending, so the start can still succeed after the switch-off.
             rig.engines.prepare = [](FakeSyncEngine &engine) { engine.ignoreStopWhileStarting(); };
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart());
             rig.service->setEnabled(false);
             rig.engines.last()->releaseStart();
             rig.settle();
             EXPECT_EQ(rig.engines.last()->stops(), 2); // stopped again: it had slipped past the stop
         },
         SyncState::off(),
         false,
         {enabling, disabled},
         1},
        {"a late failure after the switch-off changes nothing",
         std::nullopt,
         [](ServiceRig &rig) {
             rig.engines.prepare = [](FakeSyncEngine &engine) { engine.ignoreStopWhileStarting(); };
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart());
             rig.service->setEnabled(false);
             // A message passed to releaseStart makes the start fail with that text. The result is
             // dropped because sync is already off.
             rig.engines.last()->releaseStart(QStringLiteral("refused"));
             rig.settle();
         },
         SyncState::off(),
         false,
         {enabling, disabled},
         1},
        {"off, on, off, on: the first start's result is dropped",
         std::nullopt,
         [](ServiceRig &rig) {
             // The first engine ignores the first stop, so its late result arrives while the
             // second engine is active. The service must stop the first engine again and leave the
             // second untouched.
             rig.engines.prepare = [](FakeSyncEngine &engine) { engine.ignoreStopWhileStarting(); };
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart(0));
             rig.service->setEnabled(false);
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart(1));
             rig.engines.built.at(1)->releaseStart();
             ASSERT_TRUE(rig.waitForState(SyncState::active()));
             rig.engines.built.at(0)->releaseStart(QStringLiteral("late"));
             rig.settle();
             EXPECT_EQ(rig.engines.built.at(0)->stops(), 2);
             EXPECT_EQ(rig.engines.built.at(1)->stops(), 0);
             ASSERT_TRUE(rig.service->engine());
             // Stopping through engine() reaches the second engine only, which shows which engine
             // the service holds.
             rig.service->engine()->stop(); // the held engine is the second one
             EXPECT_EQ(rig.engines.built.at(1)->stops(), 1);
         },
         SyncState::active(),
         true,
         {enabling, disabled, enabling, active},
         2},
        {"a builder that refuses fails, and retry builds again",
         std::nullopt,
         [&](ServiceRig &rig) {
             // failNext makes the next build fail. The failed build adds no engine, so the single
             // engine counted is the one from retry.
             rig.engines.failNext = notSetUpError;
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             EXPECT_EQ(rig.service->state(), SyncState::starting()); // the builder runs on the pool
             rig.settle();
             EXPECT_EQ(rig.service->state(), SyncState::failed(notSetUp));
             EXPECT_FALSE(rig.service->isEnabledInUI());
             // The case ends still starting because the retry's start is never released. The rig's
             // destructor ends it.
             rig.service->retry();
             ServiceRig::deliver();
             EXPECT_EQ(rig.service->state(), SyncState::starting());
             ASSERT_TRUE(rig.waitForStart());
         },
         SyncState::starting(),
         false,
         {enabling, failed(notSetUp), enabling},
         1},
        {"a start failure stops the engine and fails with its description",
         std::nullopt,
         [](ServiceRig &rig) {
             rig.service->setEnabled(true);
             ServiceRig::deliver();
             ASSERT_TRUE(rig.waitForStart());
             // The service shows the engine's start error after its own "Sync could not start."
             // prefix.
             rig.engines.last()->releaseStart(QStringLiteral("password authentication failed for user \"me\""));
             ASSERT_TRUE(rig.waitForState(SyncState::failed(
                 QStringLiteral("Sync could not start. password authentication failed for user \"me\""))));
             EXPECT_EQ(rig.engines.last()->stops(), 1);
             EXPECT_FALSE(rig.service->engine());
         },
         SyncState::failed(QStringLiteral("Sync could not start. password authentication failed for user \"me\"")),
         false,
         {enabling, failed(QStringLiteral("Sync could not start. password authentication failed for user \"me\""))},
         1},
        {"stored on at launch: starting, then active, without the user",
         true,
         [](ServiceRig &rig) {
             // activateIfEnabled is queued like setEnabled, so the state is still off until
             // delivery.
             rig.service->activateIfEnabled();
             EXPECT_EQ(rig.service->state(), SyncState::off());
             ServiceRig::deliver();
             EXPECT_EQ(rig.service->state(), SyncState::starting());
             ASSERT_TRUE(rig.waitForStart());
             rig.engines.last()->releaseStart();
             ASSERT_TRUE(rig.waitForState(SyncState::active()));
         },
         SyncState::active(),
         true,
         {enabling, active},
         1},
        {"stored off at launch: nothing starts",
         false,
         [](ServiceRig &rig) {
             // With off stored, activateIfEnabled builds no engine and logs nothing.
             rig.service->activateIfEnabled();
             ServiceRig::deliver();
         },
         SyncState::off(),
         false,
         {},
         0},
        {"stored on at launch and failing: stored off for the next launch",
         true,
         [&](ServiceRig &rig) {
             // The failed build at launch writes off to the preference, so the next launch stays
             // off.
             rig.engines.failNext = notSetUpError;
             rig.service->activateIfEnabled();
             ServiceRig::deliver();
             rig.settle();
         },
         SyncState::failed(notSetUp),
         false,
         {enabling, failed(notSetUp)},
         0},
    };
    // Each case gets a new rig, so no engine, log or file carries over from the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRig rig(c.storedAtLaunch);
        c.steps(rig);
        EXPECT_EQ(rig.service->state(), c.state);
        EXPECT_EQ(rig.storedEnabled(), c.stored);
        EXPECT_EQ(rig.log.messages(), c.log);
        EXPECT_EQ(rig.engines.built.size(), c.built);
    }
}

TEST(SyncService, ThePreferenceIsNotWrittenWhenAnActivationBegins)
{
    // For both stored values, the file keeps that value while a start is pending and after the
    // service is destroyed. The start's stop is counted once.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        ServiceRig rig(stored);
        rig.service->setEnabled(true);
        ServiceRig::deliver();
        ASSERT_TRUE(rig.waitForStart());
        EXPECT_EQ(rig.storedEnabled(), stored);
        // The process ends while starting: the stored value is the old one.
        rig.service->stopEngine();
        rig.service.reset();
        EXPECT_EQ(rig.storedEnabled(), stored);
        EXPECT_EQ(rig.engines.last()->stops(), 1);
    }
}

TEST(SyncService, SynchronizeNowRunsOnlyWhileActiveAndStampsOnlyASuccess)
{
    ServiceRig rig;
    // The clock is moved away from its starting time before anything is stamped.
    rig.clock->advance(90min);
    // Counts synchronisations on the latest engine, or 0 when none has been built.
    const auto syncs = [&] { return rig.engines.built.empty() ? 0 : rig.engines.last()->syncs(); };

    // Off, starting, failed: nothing.
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    rig.settle();
    rig.service->setEnabled(true);
    ServiceRig::deliver();
    ASSERT_TRUE(rig.waitForStart());
    // A synchronizeNow asked while starting is ignored, as is the one while off above and the one
    // while failed below.
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    rig.engines.last()->releaseStart(QStringLiteral("refused"));
    ASSERT_TRUE(rig.waitForState(SyncState::failed(QStringLiteral("Sync could not start. refused"))));
    rig.settle();
    EXPECT_EQ(syncs(), 0);
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    rig.settle();
    EXPECT_EQ(syncs(), 0);

    rig.activate();
    // A failure stores nothing and stays active, without a word.
    const QStringList logBefore = rig.log.messages();
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last()->syncPending(); }, 30000));
    rig.engines.last()->releaseSync(QStringLiteral("server unreachable"));
    rig.settle();
    // A failed synchronisation leaves the last-sync date empty and logs nothing.
    EXPECT_EQ(rig.settings.lastSyncAt().get(), std::nullopt);
    EXPECT_EQ(rig.service->state(), SyncState::active());
    EXPECT_EQ(rig.log.messages(), logBefore);

    // A success stores the clock's date.
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last()->syncPending(); }, 30000));
    rig.engines.last()->releaseSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.settings.lastSyncAt().get().has_value(); }, 30000));
    EXPECT_EQ(rig.settings.lastSyncAt().get(), rig.clock->now());

    // Switched off before it returns: the stop ends it, and nothing is stored.
    rig.clock->advance(1h);
    rig.service->synchronizeNow();
    ServiceRig::deliver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last()->syncPending(); }, 30000));
    // Switching off stops the engine, which ends the pending synchronisation without a success.
    rig.service->setEnabled(false);
    rig.settle();
    EXPECT_EQ(rig.settings.lastSyncAt().get(), rig.clock->now().addSecs(-3600));
}

TEST(SyncService, TheEnginesActivityIsMirroredWhileActiveAndClearedOnSwitchOffAndFailure)
{
    ServiceRig rig;
    rig.activate();
    const std::shared_ptr<FakeSyncEngine> engine = rig.engines.last();
    QSignalSpy sending(rig.service.get(), &SyncService::isSendingChanged);
    QSignalSpy fetching(rig.service.get(), &SyncService::isFetchingChanged);
    QSignalSpy failure(rig.service.get(), &SyncService::lastFailureChanged);

    // setActivity takes sending, fetching and an optional failure text. The service mirrors each
    // one and emits a change signal only when a value differs.
    engine->setActivity(true, false);
    EXPECT_TRUE(rig.service->isSending());
    engine->setActivity(true, true);
    EXPECT_TRUE(rig.service->isFetching());
    engine->setActivity(false, false, QStringLiteral("could not connect"));
    EXPECT_EQ(rig.service->lastFailure(), QStringLiteral("could not connect"));
    engine->setActivity(false, false, QStringLiteral("could not connect")); // no change: no signal
    // Sending went false to true to false and fetching did the same, two signals each. The failure
    // text changed once. The repeated identical call emitted nothing.
    EXPECT_EQ(sending.count(), 2);
    EXPECT_EQ(fetching.count(), 2);
    EXPECT_EQ(failure.count(), 1);

    // Switching off clears all three and ends the observation.
    engine->setActivity(true, true, QStringLiteral("could not connect"));
    rig.service->setEnabled(false);
    EXPECT_FALSE(rig.service->isSending());
    EXPECT_FALSE(rig.service->isFetching());
    EXPECT_EQ(rig.service->lastFailure(), std::nullopt);
    // Switching off detaches the service from the engine as well as clearing the three values.
    EXPECT_EQ(engine->observers(), 0);

    // A failed activation clears them too, also what an earlier engine left.
    rig.activate();
    rig.engines.last()->setActivity(true, true, QStringLiteral("x"));
    // disable and enable run the same switch-off and activation. The failed build must also clear
    // the activity left by the engine before it.
    rig.service->disable();
    rig.engines.failNext = SyncActivationError::missingEntitlement(notSetUp);
    rig.service->enable();
    rig.settle();
    EXPECT_EQ(rig.service->state(), SyncState::failed(notSetUp));
    EXPECT_FALSE(rig.service->isSending());
    EXPECT_EQ(rig.service->lastFailure(), std::nullopt);
}

TEST(SyncService, StopEngineAtQuitKeepsThePreference)
{
    ServiceRig rig;
    rig.activate();
    // stopEngine logs no "disabled" line and keeps the stored on, unlike setEnabled(false).
    rig.service->stopEngine();
    EXPECT_EQ(rig.engines.last()->stops(), 1);
    EXPECT_EQ(rig.storedEnabled(), true);
    EXPECT_EQ(rig.log.messages(), (QStringList{enabling, active}));
}

TEST(SyncService, StatesAreEqualByCaseAndText)
{
    EXPECT_EQ(SyncState::failed(QStringLiteral("a")), SyncState::failed(QStringLiteral("a")));
    EXPECT_NE(SyncState::failed(QStringLiteral("a")), SyncState::failed(QStringLiteral("b")));
    // A failed state with an empty message still differs from off, because equality compares the
    // case before the text.
    EXPECT_NE(SyncState::off(), SyncState::failed(QString()));
    EXPECT_NE(SyncState::starting(), SyncState::active());
}

} // namespace
} // namespace testing
} // namespace quorin
