/*
 * Builds a settings model over fakes the test controls, so tests can drive it one step at a time.
 * SettingsFixture owns a real preference store in a temporary folder, a fake pasteboard, a manual
 * clock, and a sync service whose engine builder throws until a test replaces it. Each client
 * method returns lambdas that capture `this` or a shared fake. Those lambdas record every call in
 * the fixture's fields and answer from values the test sets. The fixture's background work only
 * queues import and history jobs, and runImport or runHistoryJobs later runs them and flushes
 * posted events. FakeHotkeys and FakeDialogs sit behind shared_ptr, so the clients built from them
 * share state with the test.
 */
#pragma once

#include "Clients/LaunchAtLoginError.h"
#include "Core/ManualClock.h"
#include "Persistence/PersistenceError.h"
#include "SettingsFeature/SettingsModel.h"
#include "SettingsFeature/SettingsPaneContext.h"
#include "SettingsFeature/SyncService.h"
#include "Sync/Engine/SyncActivationError.h"
#include "Sync/Sealing/SyncKeyring.h"

#include "support/FakePasteboard.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <memory>

namespace quorin::testing {

// The global shortcuts for the recorders: stored in a map, with a log of
// pauses and resumes and the names the test marks as taken.
struct FakeHotkeys {
    // Shortcuts by name. `shortcut` returns nullopt for a name missing here, and `setShortcut`
    // with nullopt removes the entry.
    QHash<QString, StoredShortcut> stored;
    QStringList pauses; // "pause", "resume"
    // The names `isTaken` reports as true. Change them through markTaken so that subscribers are
    // told.
    QSet<QString> taken;
    QHash<quint32, quint32> keysyms; // scan code -> first-level keysym
    // Callbacks registered through takenChanged, keyed by nextKey so each Subscription erases only
    // its own entry. The ordered map calls them in registration order.
    std::map<int, std::function<void()>> takenSubscribers;
    // Only ever increments, so a cancelled key is never reused and cannot remove a later
    // subscriber.
    int nextKey = 0;

    // Updates the taken set, then calls every subscriber even if nothing changed. Marking an
    // already taken name still notifies.
    void markTaken(const QString &name, bool isTaken)
    {
        if (isTaken)
            taken.insert(name);
        else
            taken.remove(name);
        // Iterates over a copy, so a callback that subscribes or cancels during notification
        // cannot invalidate the loop.
        const auto subscribers = takenSubscribers;
        for (const auto &[key, onChange] : subscribers)
            onChange();
    }

    // Starts from the test value and replaces its functions with lambdas that hold the shared
    // fake, so the fake lives as long as any copy of the client.
    static HotkeyClient client(const std::shared_ptr<FakeHotkeys> &fake)
    {
        HotkeyClient client = HotkeyClientKey::testValue();
        client.shortcut = [fake](const QString &name) -> std::optional<StoredShortcut> {
            if (fake->stored.contains(name))
                return fake->stored.value(name);
            return std::nullopt;
        };
        client.setShortcut = [fake](const QString &name, const std::optional<StoredShortcut> &shortcut) {
            if (shortcut)
                fake->stored.insert(name, *shortcut);
            else
                fake->stored.remove(name);
        };
        client.isTaken = [fake](const QString &name) { return fake->taken.contains(name); };
        client.takenChanged = [fake](std::function<void()> onChange) {
            const int key = fake->nextKey++;
            fake->takenSubscribers.emplace(key, std::move(onChange));
            // The cancel holds only a weak pointer. The subscription does not keep the fake alive,
            // and cancelling after the fake is gone does nothing.
            return Subscription([weak = std::weak_ptr<FakeHotkeys>(fake), key] {
                if (const auto alive = weak.lock())
                    alive->takenSubscribers.erase(key);
            });
        };
        client.setPaused = [fake](bool paused) {
            // Logs each call, so pausing and then resuming leaves "pause", "resume" in that order.
            fake->pauses << (paused ? QStringLiteral("pause") : QStringLiteral("resume"));
        };
        // Answers only for scan codes the test mapped in keysyms, and nullopt for any other.
        client.keysymForScanCode = [fake](quint32 scanCode) -> std::optional<quint32> {
            if (fake->keysyms.contains(scanCode))
                return fake->keysyms.value(scanCode);
            return std::nullopt;
        };
        return client;
    }
};

// Dialogs answered by the test, with a record of what was asked.
struct FakeDialogs {
    QStringList alerts; // "title: text"
    // Each confirm is stored as title, message, destructive and cancel joined with '|'.
    QStringList confirmations;
    // What every confirm returns; false unless the test sets it.
    bool confirmAnswer = false;
    // Each chooseFile call is stored as title|accept.
    QStringList fileRequests;
    // The path every chooseFile returns; nullopt unless the test sets it.
    std::optional<QString> fileAnswer;
    // Counts chooseApplications calls; applicationAnswer is what each of them returns.
    int applicationRequests = 0;
    QStringList applicationAnswer;
    // What locatePasteStore returns; nullopt unless set.
    std::optional<QString> located;

    // The parent widget arguments are ignored. Each lambda records the question in the shared fake
    // and answers with the fake's value at call time, so a test may change an answer between two
    // calls.
    static SettingsDialogs dialogs(const std::shared_ptr<FakeDialogs> &fake)
    {
        return SettingsDialogs{
            .alert = [fake](QWidget *, const QString &title,
                            const QString &text) { fake->alerts << title + QStringLiteral(": ") + text; },
            .confirm =
                [fake](QWidget *, const QString &title, const QString &message, const QString &destructive,
                       const QString &cancel) {
                    fake->confirmations << QStringList{title, message, destructive, cancel}.join(u'|');
                    return fake->confirmAnswer;
                },
            .chooseFile = [fake](QWidget *, const QString &title, const QString &accept) -> std::optional<QString> {
                fake->fileRequests << title + u'|' + accept;
                return fake->fileAnswer;
            },
            .chooseApplications =
                [fake](QWidget *, const SettingsModel &) {
                    ++fake->applicationRequests;
                    return fake->applicationAnswer;
                },
            .locatePasteStore = [fake] { return fake->located; },
        };
    }
};

// The services behind a settings model, each a small fake the test steers,
// and a real preference store over a temporary file.
struct SettingsFixture {
    // Removed with its contents when the fixture is destroyed, which is QTemporaryDir's default.
    QTemporaryDir folder;
    // Members initialise in declaration order, so `folder` must stay above this line. openSettings
    // reads its path during initialisation.
    SettingsStore settings = openSettings();
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    // Shared with the model and the sync service. Tests move time with setNow and advance.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The engine builder behind `sync`: sync is not set up unless the test
    // says otherwise.
    std::function<EngineControl()> makeEngine = []() -> EngineControl {
        // Thrown on every call, so any attempt to start sync fails with a missing-entitlement
        // error until a test assigns a builder that returns an engine.
        throw SyncActivationError::missingEntitlement(QStringLiteral("Sync is not set up."));
    };
    // The sync passphrase's key file, in a folder of the fixture's own.
    QTemporaryDir keyFolder;
    // Declared after keyFolder, whose path it reads while it is being initialised.
    std::shared_ptr<SyncKeyring> keyring =
        std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    // The lambdas read makeEngine and clock at call time, so a builder assigned after construction
    // is the one used. The service must not call them after the fixture is gone.
    std::shared_ptr<SyncService> sync = std::make_shared<SyncService>(
        settings, [this] { return makeEngine(); }, [this] { return clock->now(); }, keyring);

    // What the launch-at-login client reports. setEnabled changes it unless refuseLogin is set.
    LaunchAtLoginStatus loginStatus = LaunchAtLoginStatus::disabled;
    // When true, setEnabled records the request, then throws and leaves loginStatus unchanged.
    bool refuseLogin = false;
    // Every setEnabled argument in order, refused ones included.
    QList<bool> loginRequests;
    int loginStatusReads = 0;
    int loginSettingsOpened = 0;
    // Counts calls to the app bundle client's reveal function.
    int revealed = 0;

    // The summary client's answer. Each read also bumps availabilityReads and appends "summary" to
    // refreshes.
    SummaryModelAvailability availability = SummaryModelAvailability::deviceNotEligible;
    int availabilityReads = 0;
    // Calls to the two refreshes, in order ("launch", "summary").
    QStringList refreshes;

    // Display names by application ID. An ID missing here yields nullopt from displayName.
    QHash<QString, QString> appNames;
    QList<InstalledApplication> installed;

    // The count every prune returns. It starts at 0, so prunes succeed and remove nothing. Reset
    // it to nullopt to make prune throw a database error instead.
    std::optional<qint64> pruneResult = 0;
    // Each prune's capacity and time, appended before the prune succeeds or throws.
    QList<std::pair<HistoryCapacity, QDateTime>> prunes;
    bool failClear = false;
    // Each clearHistory argument, recorded even when failClear makes the call throw.
    QList<bool> clears;

    // Jobs handed to the import thread and the history lane, run when the
    // test says.
    std::deque<std::function<void()>> importJobs;
    // Both queues fill only through backgroundWork and empty only when the test runs them.
    std::deque<std::function<void()>> historyJobs;
    // Called by the queued import job with the source path, the time and the stop flag. Returns an
    // empty result unless replaced.
    std::function<PasteImportResult(const QString &, const QDateTime &, const std::atomic<bool> &)> importer =
        [](const QString &, const QDateTime &, const std::atomic<bool> &) { return PasteImportResult{}; };

    // Opens an INI file in the fixture folder. A second call opens another store over the same
    // file.
    SettingsStore openSettings() const
    {
        return SettingsStore(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat));
    }

    // Replaces only prune and clearHistory. Every other function stays as
    // ClipboardRepositoryKey::testValue gives it.
    ClipboardRepository repository()
    {
        ClipboardRepository repository = ClipboardRepositoryKey::testValue();
        repository.prune = [this](HistoryCapacity capacity, const QDateTime &now) -> qint64 {
            // Recorded first, so a prune that then throws still shows up in prunes.
            prunes.append({capacity, now});
            if (!pruneResult)
                throw PersistenceError::database(QStringLiteral("disk I/O error"));
            return *pruneResult;
        };
        repository.clearHistory = [this](bool keepPinned) {
            clears.append(keepPinned);
            if (failClear)
                throw PersistenceError::database(QStringLiteral("disk I/O error"));
        };
        return repository;
    }

    LaunchAtLoginClient launchAtLogin()
    {
        // Each status read counts and appends "launch" to refreshes, so tests can check the order
        // of the two refreshes.
        return {
            .status =
                [this] {
                    ++loginStatusReads;
                    refreshes.append(QStringLiteral("launch"));
                    return loginStatus;
                },
            .setEnabled =
                [this](bool enabled) {
                    loginRequests.append(enabled);
                    if (refuseLogin)
                        throw LaunchAtLoginError::serviceFailed(QStringLiteral("refused"));
                    // Only a request that was not refused changes loginStatus. After a refusal,
                    // the next status read still returns the old value.
                    loginStatus = enabled ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::disabled;
                },
            .openLoginItemsSettings = [this] { ++loginSettingsOpened; },
        };
    }

    AppBundleClient appBundle()
    {
        // Always the same local path, which contains a space. Revealing it only counts.
        return {.bundleURL = [] { return QUrl::fromLocalFile(QStringLiteral("/opt/My Apps/quorin")); },
                .showInFinder = [this] { ++revealed; }};
    }

    AppIconClient appIcon()
    {
        // Never gives an icon. sameApplications returns the IDs unchanged, and
        // installedApplications returns `installed` as it is at call time.
        return {
            .icon = [](const std::optional<QString> &, double, double) { return std::optional<QImage>(); },
            .displayName = [this](const QString &id) -> std::optional<QString> {
                if (appNames.contains(id))
                    return appNames.value(id);
                return std::nullopt;
            },
            .installedApplications = [this] { return installed; },
            .sameApplications = [](const QSet<QString> &ids) { return ids; },
        };
    }

    SummaryClient summary()
    {
        // availability logs and counts each read. summarize always yields nullopt.
        return {.availability =
                    [this] {
                        ++availabilityReads;
                        refreshes.append(QStringLiteral("summary"));
                        return availability;
                    },
                .summarize = [](const QString &) { return std::optional<QString>(); }};
    }

    SettingsModel::BackgroundWork backgroundWork()
    {
        // Neither the thread nor the lane runs anything: both just queue the job. The importer
        // adapter drops the repository argument and forwards to `importer` as it is when the job
        // runs.
        return {
            .thread = [this](std::function<void()> job) { importJobs.push_back(std::move(job)); },
            .importer = [this](const QString &source, const ClipboardRepository &, const QDateTime &now,
                               const std::atomic<bool> &stop) { return importer(source, now, stop); },
            .historyLane = [this](std::function<void()> job) { historyJobs.push_back(std::move(job)); },
        };
    }

    // Runs the prunes and clears handed to the history lane here, in order,
    // then delivers their results.
    void runHistoryJobs()
    {
        // Loops until the queue is empty, so jobs queued by a running job run here too.
        while (!historyJobs.empty()) {
            auto job = std::move(historyJobs.front());
            historyJobs.pop_front();
            job();
        }
        // Without this flush, anything the jobs posted stays queued until something next processes
        // events.
        QCoreApplication::sendPostedEvents();
    }

    // Runs the oldest import job here, then delivers its result.
    void runImport()
    {
        // Requires a queued job: calling front() on an empty deque is undefined behaviour.
        auto job = std::move(importJobs.front());
        importJobs.pop_front();
        job();
        QCoreApplication::sendPostedEvents();
    }

    static ShortcutNames shortcutNames()
    {
        // The three names the model receives as shortcutNames.
        return {QStringLiteral("activatePanel"), QStringLiteral("nextPinboard"), QStringLiteral("previousPinboard")};
    }

    // Held by shared_ptr, so every client built by FakeHotkeys::client and FakeDialogs::dialogs
    // shares state with the test.
    std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();

    SettingsPaneContext context(SettingsModel *model)
    {
        // Builds fresh clients over the same shared fakes on every call.
        return {model, FakeDialogs::dialogs(dialogs), FakeHotkeys::client(hotkeys)};
    }

    // The model's parameters over this fixture's fakes.
    SettingsModel::Parameters modelParameters()
    {
        // Each call builds new clients, but they all write into this fixture's fields. Two models
        // made from one fixture therefore share one record of calls.
        return {
            .settings = settings,
            .sync = sync,
            .repository = repository(),
            .launchAtLogin = launchAtLogin(),
            .appBundle = appBundle(),
            .pasteboard = FakePasteboard::client(board),
            .appIcon = appIcon(),
            .summary = summary(),
            .shortcutNames = shortcutNames(),
            .clock = clock,
            .backgroundWork = backgroundWork(),
        };
    }

    // The model gets parameters built over this fixture, so the fixture must outlive it.
    std::unique_ptr<SettingsModel> makeModel() { return std::make_unique<SettingsModel>(modelParameters()); }
};

} // namespace quorin::testing
