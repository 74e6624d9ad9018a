#pragma once

#include "Clients/AppBundleClient.h"
#include "Clients/AppIconClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LaunchAtLoginStatus.h"
#include "Clients/PasteboardClient.h"
#include "Clients/SummaryClient.h"
#include "Clients/SummaryModelAvailability.h"
#include "Core/Clock.h"
#include "PasteImport/PasteImportResult.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/SettingsStore.h"
#include "SettingsFeature/IgnoredAppRow.h"
#include "SettingsFeature/SettingsTab.h"
#include "SettingsFeature/ShortcutNames.h"
#include "SettingsFeature/SyncService.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// The one model behind the settings window: the preference store, the sync
// service and the shortcut names for the panes, the values the panes show
// besides the preferences (launch status, summary availability, the last
// retention change, the selected tab, the import), and every settings action
// that is more than setting a preference. GUI thread, except the import,
// which runs on a thread of its own, and the prunes and clears of the
// history, which take seconds on a large one and run on a lane of their own.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    // How work away from the GUI thread runs (tests run the jobs when they
    // choose): `thread` runs an import job (the program's pool), `importer`
    // is the import itself, which ends early once the stop flag is raised,
    // and `historyLane` runs prunes and clears one at a time, in order.
    struct BackgroundWork {
        std::function<void(std::function<void()> job)> thread;
        std::function<PasteImportResult(const QString &source, const ClipboardRepository &repository,
                                        const QDateTime &now, const std::atomic<bool> &stop)>
            importer;
        std::function<void(std::function<void()> job)> historyLane;

        static BackgroundWork live();
    };

    // What the model works with, by name.
    struct Parameters {
        SettingsStore settings;
        std::shared_ptr<SyncService> sync;
        ClipboardRepository repository;
        LaunchAtLoginClient launchAtLogin;
        AppBundleClient appBundle;
        // Rewritten when a clipboard preference is switched on.
        PasteboardClient pasteboard;
        AppIconClient appIcon;
        SummaryClient summary;
        ShortcutNames shortcutNames;
        std::shared_ptr<Clock> clock;
        BackgroundWork backgroundWork = BackgroundWork::live();
    };

    explicit SettingsModel(Parameters parameters, QObject *parent = nullptr);
    // Stops a running import and waits for it (see stopImport()), and waits
    // for a running prune or clear.
    ~SettingsModel() override;

    const SettingsStore &settings() const { return m_settings; }
    const std::shared_ptr<SyncService> &sync() const { return m_sync; }
    const ShortcutNames &shortcutNames() const { return m_shortcutNames; }
    const std::shared_ptr<Clock> &clock() const { return m_clock; }

    LaunchAtLoginStatus launchStatus() const { return m_launchStatus; }
    SummaryModelAvailability summaryAvailability() const { return m_summaryAvailability; }
    std::optional<qint64> lastPrunedCount() const { return m_lastPrunedCount; }
    SettingsTab selectedTab() const { return m_selectedTab; }
    std::optional<PasteImportResult> lastImportResult() const { return m_lastImportResult; }
    bool isImporting() const { return m_isImporting; }

    // Signals only on a change.
    void setSelectedTab(SettingsTab tab);

    void refreshLaunchStatus();
    // Switches the login item (a refusal is dropped) and reads the status again.
    void setLaunchAtLogin(bool enabled);
    void openLoginItemsSettings();
    void showRunningAppInFinder();
    // The program file's path as plain file-system text.
    QString runningAppPath() const;

    void refreshSummaryAvailability();

    // Store the behaviour; "Clipboard and Quorin" also rewrites what is on
    // the clipboard now, once it has been read.
    void changePlainTextBehavior(PlainTextBehavior behavior);
    void changeURLCleaningBehavior(URLCleaningBehavior behavior);

    // Stores the retention and prunes on the history lane; when the prune
    // returns, the count of removed items, or none when it failed, becomes
    // lastPrunedCount unless a later prune or clear was asked for meanwhile.
    void changeCapacity(HistoryCapacity capacity);
    // Deletes every item on no pinboard, on the history lane; when that
    // returns, lastPrunedCount becomes none. A failure is dropped.
    void clearHistory();

    // Starts importing the other clipboard manager's store at `source` (a
    // file path) on the import thread and returns; dropped while one runs.
    void importFromPaste(const QString &source);
    // Raises the running import's stop flag and waits for it to return, which
    // takes a moment at most: the live importer interrupts the statement of
    // the store it is in, however long that would run. What it stored so far
    // stays. At quit, before the repository goes.
    void stopImport();

    // The ignored applications, by id in code-point order.
    QList<IgnoredAppRow> ignoredAppRows() const;
    std::optional<QImage> icon(const QString &bundleID, double pointSize, double displayScale) const;
    // The installed applications a user may pick from (GUI thread).
    QList<InstalledApplication> installedApplications() const;
    void addIgnoredApps(const QStringList &bundleIDs);
    void removeIgnoredApp(const QString &bundleID);

Q_SIGNALS:
    void launchStatusChanged();
    void summaryAvailabilityChanged();
    void lastPrunedCountChanged();
    void selectedTabChanged();
    // On every assignment, also of an equal value.
    void lastImportResultChanged();
    void isImportingChanged();

private:
    struct ImportState;
    struct HistoryState;

    void setLaunchStatus(LaunchAtLoginStatus status);
    void setSummaryAvailability(SummaryModelAvailability availability);
    void setLastPrunedCount(std::optional<qint64> count);
    void setIsImporting(bool importing);
    void finishImport(std::optional<PasteImportResult> result);
    // Runs `job` on the history lane; its result becomes lastPrunedCount if
    // no later job was asked for by then.
    void runOnHistoryLane(std::function<std::optional<qint64>()> job);
    void reapplyClipboardBehaviors();

    const SettingsStore m_settings;
    const std::shared_ptr<SyncService> m_sync;
    const ShortcutNames m_shortcutNames;
    const ClipboardRepository m_repository;
    const LaunchAtLoginClient m_launchAtLogin;
    const AppBundleClient m_appBundle;
    const PasteboardClient m_pasteboard;
    const AppIconClient m_appIcon;
    const SummaryClient m_summary;
    const std::shared_ptr<Clock> m_clock;
    const BackgroundWork m_backgroundWork;
    const std::shared_ptr<ImportState> m_import;
    const std::shared_ptr<HistoryState> m_history;
    quint64 m_lastHistoryJob = 0;

    LaunchAtLoginStatus m_launchStatus = LaunchAtLoginStatus::disabled;
    SummaryModelAvailability m_summaryAvailability = SummaryModelAvailability::modelNotReady;
    std::optional<qint64> m_lastPrunedCount;
    SettingsTab m_selectedTab = SettingsTab::general;
    std::optional<PasteImportResult> m_lastImportResult;
    bool m_isImporting = false;
};

} // namespace quorin
