#pragma once

#include "Clients/LaunchAtLoginError.h"
#include "Core/ManualClock.h"
#include "Persistence/PersistenceError.h"
#include "SettingsFeature/SettingsModel.h"

#include "support/FakePasteboard.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <memory>

namespace quorin::testing {

// The services behind a settings model, each a small fake the test steers,
// and a real preference store over a temporary file.
struct SettingsFixture {
    QTemporaryDir folder;
    SettingsStore settings = openSettings();
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    LaunchAtLoginStatus loginStatus = LaunchAtLoginStatus::disabled;
    bool refuseLogin = false;
    QList<bool> loginRequests;
    int loginStatusReads = 0;
    int loginSettingsOpened = 0;
    int revealed = 0;

    SummaryModelAvailability availability = SummaryModelAvailability::deviceNotEligible;
    int availabilityReads = 0;
    // Calls to the two refreshes, in order ("launch", "summary").
    QStringList refreshes;

    QHash<QString, QString> appNames;
    QList<InstalledApplication> installed;

    std::optional<qint64> pruneResult = 0;
    QList<std::pair<HistoryCapacity, QDateTime>> prunes;
    bool failClear = false;
    QList<bool> clears;

    // Jobs handed to the import thread, run when the test says.
    std::deque<std::function<void()>> importJobs;
    std::function<PasteImportResult(const QString &, const QDateTime &, const std::atomic<bool> &)> importer =
        [](const QString &, const QDateTime &, const std::atomic<bool> &) { return PasteImportResult{}; };

    SettingsStore openSettings() const
    {
        return SettingsStore(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat));
    }

    ClipboardRepository repository()
    {
        ClipboardRepository repository = ClipboardRepositoryKey::testValue();
        repository.prune = [this](HistoryCapacity capacity, const QDateTime &now) -> qint64 {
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
                    loginStatus = enabled ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::disabled;
                },
            .openLoginItemsSettings = [this] { ++loginSettingsOpened; },
        };
    }

    AppBundleClient appBundle()
    {
        return {.bundleURL = [] { return QUrl::fromLocalFile(QStringLiteral("/opt/My Apps/quorin")); },
                .showInFinder = [this] { ++revealed; }};
    }

    AppIconClient appIcon()
    {
        return {
            .icon = [](const std::optional<QString> &, double, double) { return std::optional<QImage>(); },
            .displayName = [this](const QString &id) -> std::optional<QString> {
                if (appNames.contains(id))
                    return appNames.value(id);
                return std::nullopt;
            },
            .installedApplications = [this] { return installed; },
        };
    }

    SummaryClient summary()
    {
        return {.availability =
                    [this] {
                        ++availabilityReads;
                        refreshes.append(QStringLiteral("summary"));
                        return availability;
                    },
                .summarize = [](const QString &) { return std::optional<QString>(); }};
    }

    SettingsModel::ImportWork importWork()
    {
        return {
            .thread = [this](std::function<void()> job) { importJobs.push_back(std::move(job)); },
            .importer = [this](const QString &source, const ClipboardRepository &, const QDateTime &now,
                               const std::atomic<bool> &stop) { return importer(source, now, stop); },
        };
    }

    // Runs the oldest import job here, then delivers its result.
    void runImport()
    {
        auto job = std::move(importJobs.front());
        importJobs.pop_front();
        job();
        QCoreApplication::sendPostedEvents();
    }

    static ShortcutNames shortcutNames()
    {
        return {QStringLiteral("activatePanel"), QStringLiteral("nextPinboard"), QStringLiteral("previousPinboard")};
    }

    std::unique_ptr<SettingsModel> makeModel()
    {
        return std::make_unique<SettingsModel>(settings, std::make_shared<SyncService>(), repository(), launchAtLogin(),
                                               appBundle(), FakePasteboard::client(board), appIcon(), summary(),
                                               shortcutNames(), clock, importWork());
    }
};

} // namespace quorin::testing
