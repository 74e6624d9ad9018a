#include "SettingsFeature/SettingsModel.h"

#include "CaptureFeature/ClipboardRewrite.h"
#include "Clients/LaunchAtLoginError.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Domain/IngestDecision.h"
#include "Domain/PasteboardTypeID.h"
#include "PasteImport/PasteImport.h"
#include "Persistence/PersistenceError.h"
#include "Settings/CapturePreferences.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quorin {

// The one import run's bookkeeping, shared with the job on the import thread.
struct SettingsModel::ImportState {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false; // guarded by `mutex`
    std::atomic<bool> stop = false;
};

// The running prunes and clears, shared with their jobs.
struct SettingsModel::HistoryState {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0; // guarded by `mutex`
};

SettingsModel::BackgroundWork SettingsModel::BackgroundWork::live()
{
    // One thread: prunes and clears run in the order they were asked for.
    // The last copy of the lane waits for its jobs when it goes.
    auto lane = std::make_shared<QThreadPool>();
    lane->setMaxThreadCount(1);
    return BackgroundWork{
        .thread = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); },
        .importer =
            [](const QString &source, const ClipboardRepository &repository, const QDateTime &now,
               const std::atomic<bool> &stop) { return quorin::importFromPaste(source, repository, now, stop); },
        .historyLane = [lane](std::function<void()> job) { lane->start(std::move(job)); },
    };
}

SettingsModel::SettingsModel(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(parameters.settings))
    , m_sync(std::move(parameters.sync))
    , m_shortcutNames(std::move(parameters.shortcutNames))
    , m_repository(std::move(parameters.repository))
    , m_launchAtLogin(std::move(parameters.launchAtLogin))
    , m_appBundle(std::move(parameters.appBundle))
    , m_pasteboard(std::move(parameters.pasteboard))
    , m_appIcon(std::move(parameters.appIcon))
    , m_summary(std::move(parameters.summary))
    , m_clock(std::move(parameters.clock))
    , m_backgroundWork(std::move(parameters.backgroundWork))
    , m_import(std::make_shared<ImportState>())
    , m_history(std::make_shared<HistoryState>())
{
    QUORIN_REQUIRE_FIELD(m_backgroundWork, thread);
    QUORIN_REQUIRE_FIELD(m_backgroundWork, importer);
    QUORIN_REQUIRE_FIELD(m_backgroundWork, historyLane);
}

SettingsModel::~SettingsModel()
{
    stopImport();
    std::unique_lock lock(m_history->mutex);
    m_history->finished.wait(lock, [this] { return m_history->running == 0; });
}

void SettingsModel::setSelectedTab(SettingsTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

void SettingsModel::setLaunchStatus(LaunchAtLoginStatus status)
{
    if (status == m_launchStatus)
        return;
    m_launchStatus = status;
    Q_EMIT launchStatusChanged();
}

void SettingsModel::setSummaryAvailability(SummaryModelAvailability availability)
{
    if (availability == m_summaryAvailability)
        return;
    m_summaryAvailability = availability;
    Q_EMIT summaryAvailabilityChanged();
}

void SettingsModel::setLastPrunedCount(std::optional<qint64> count)
{
    if (count == m_lastPrunedCount)
        return;
    m_lastPrunedCount = count;
    Q_EMIT lastPrunedCountChanged();
}

void SettingsModel::setIsImporting(bool importing)
{
    if (importing == m_isImporting)
        return;
    m_isImporting = importing;
    Q_EMIT isImportingChanged();
}

void SettingsModel::refreshLaunchStatus()
{
    setLaunchStatus(m_launchAtLogin.status());
}

void SettingsModel::setLaunchAtLogin(bool enabled)
{
    try {
        m_launchAtLogin.setEnabled(enabled);
    } catch (const LaunchAtLoginError &) {
        // Refused: the status read below shows what holds.
    }
    refreshLaunchStatus();
}

void SettingsModel::openLoginItemsSettings()
{
    m_launchAtLogin.openLoginItemsSettings();
}

void SettingsModel::showRunningAppInFinder()
{
    m_appBundle.showInFinder();
}

QString SettingsModel::runningAppPath() const
{
    return m_appBundle.bundleURL().toLocalFile();
}

void SettingsModel::refreshSummaryAvailability()
{
    setSummaryAvailability(m_summary.availability());
}

void SettingsModel::changePlainTextBehavior(PlainTextBehavior behavior)
{
    m_settings.plainTextBehavior().withLock([behavior](PlainTextBehavior &value) { value = behavior; });
    if (rewritesSystemClipboard(behavior))
        reapplyClipboardBehaviors();
}

void SettingsModel::changeURLCleaningBehavior(URLCleaningBehavior behavior)
{
    m_settings.urlCleaningBehavior().withLock([behavior](URLCleaningBehavior &value) { value = behavior; });
    if (rewritesSystemClipboard(behavior))
        reapplyClipboardBehaviors();
}

void SettingsModel::reapplyClipboardBehaviors()
{
    const CapturePreferences preferences = capturePreferences(m_settings);
    if (!preferences.rewritesAsPlainText && !preferences.rewritesCleanedLinks)
        return;
    if (m_pasteboard.accessBehavior() == PasteboardAccessBehavior::alwaysDeny)
        return;
    continueOn(this, m_pasteboard.readCapture(PasteboardClient::OwnWrite::whole),
               [this](const QFuture<std::optional<RawCapture>> &read) {
                   // A failed read: nothing readable.
                   const auto failed = [] {
                       qCWarning(lcSettings).noquote()
                           << QStringLiteral("Clipboard read failed: %1").arg(currentExceptionText());
                   };
                   std::optional<RawCapture> capture = finishedResult(read, failed).value_or(std::nullopt);
                   if (!capture)
                       return;
                   // Quorin's own content is processed like any copy.
                   capture->typeIdentifiers.remove(QString(PasteboardTypeID::selfWrite));
                   const CapturePreferences preferences = capturePreferences(m_settings);
                   const IngestDecision decision =
                       decideIngest(*capture, ignoringSameApplications(preferences.ignoreRules, m_appIcon));
                   if (!decision.isIgnore())
                       rewriteClipboardAfterCapture(m_pasteboard, decision.content(), capture->changeCount,
                                                    preferences);
               });
}

void SettingsModel::changeCapacity(HistoryCapacity capacity)
{
    m_settings.historyCapacity().withLock([capacity](HistoryCapacity &value) { value = capacity; });
    runOnHistoryLane([repository = m_repository, capacity, now = m_clock->now()]() -> std::optional<qint64> {
        try {
            return repository.prune(capacity, now);
        } catch (const PersistenceError &) {
            return std::nullopt; // nothing is claimed: no count
        }
    });
}

void SettingsModel::clearHistory()
{
    runOnHistoryLane([repository = m_repository]() -> std::optional<qint64> {
        try {
            repository.clearHistory(true);
        } catch (const PersistenceError &) {
            // The history still shows what is left; nothing is claimed.
        }
        return std::nullopt;
    });
}

void SettingsModel::runOnHistoryLane(std::function<std::optional<qint64>()> job)
{
    const quint64 number = ++m_lastHistoryJob;
    m_backgroundWork.historyLane(
        [state = m_history, job = std::move(job), number, model = QPointer<SettingsModel>(this)] {
            {
                const std::lock_guard lock(state->mutex);
                ++state->running;
            }
            std::optional<qint64> result;
            try {
                result = job();
            } catch (...) {
                qCCritical(lcSettings).noquote()
                    << QStringLiteral("Removing history failed unexpectedly: %1").arg(currentExceptionText());
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [model, number, result] {
                    if (model && number == model->m_lastHistoryJob)
                        model->setLastPrunedCount(result);
                },
                Qt::QueuedConnection);
            {
                const std::lock_guard lock(state->mutex);
                --state->running;
            }
            state->finished.notify_all();
        });
}

void SettingsModel::importFromPaste(const QString &source)
{
    if (m_isImporting)
        return;
    setIsImporting(true);
    m_lastImportResult.reset();
    Q_EMIT lastImportResultChanged();
    const QDateTime now = m_clock->now();
    m_import->stop = false;
    m_backgroundWork.thread([state = m_import, importer = m_backgroundWork.importer, source, repository = m_repository,
                             now, model = QPointer<SettingsModel>(this)] {
        {
            const std::lock_guard lock(state->mutex);
            if (state->stop)
                return;
            state->running = true;
        }
        std::optional<PasteImportResult> result;
        try {
            result = importer(source, repository, now, state->stop);
        } catch (const PersistenceError &) {
            // A store that cannot be read: no result.
        } catch (...) {
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Import failed unexpectedly: %1").arg(currentExceptionText());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, result] {
                if (model)
                    model->finishImport(result);
            },
            Qt::QueuedConnection);
        {
            const std::lock_guard lock(state->mutex);
            state->running = false;
        }
        state->finished.notify_all();
    });
}

void SettingsModel::finishImport(std::optional<PasteImportResult> result)
{
    m_lastImportResult = result;
    Q_EMIT lastImportResultChanged();
    setIsImporting(false);
}

void SettingsModel::stopImport()
{
    std::unique_lock lock(m_import->mutex);
    m_import->stop = true;
    m_import->finished.wait(lock, [this] { return !m_import->running; });
}

QList<IgnoredAppRow> SettingsModel::ignoredAppRows() const
{
    QList<QString> ids = m_settings.ignoredBundleIDs().get().values();
    // Code-point order: UTF-8 bytes compare as code points do, UTF-16 units
    // do not above U+FFFF.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QList<IgnoredAppRow> rows;
    rows.reserve(ids.size());
    for (const QString &id : std::as_const(ids))
        rows.append({id, m_appIcon.displayName(id).value_or(id)});
    return rows;
}

std::optional<QImage> SettingsModel::icon(const QString &bundleID, double pointSize, double displayScale) const
{
    return m_appIcon.icon(bundleID, pointSize, displayScale);
}

QList<InstalledApplication> SettingsModel::installedApplications() const
{
    return m_appIcon.installedApplications();
}

void SettingsModel::addIgnoredApps(const QStringList &bundleIDs)
{
    if (bundleIDs.isEmpty())
        return;
    m_settings.ignoredBundleIDs().withLock([&bundleIDs](QSet<QString> &ids) {
        for (const QString &id : bundleIDs)
            ids.insert(id);
    });
}

void SettingsModel::removeIgnoredApp(const QString &bundleID)
{
    m_settings.ignoredBundleIDs().withLock([&bundleID](QSet<QString> &ids) { ids.remove(bundleID); });
}

} // namespace quorin
