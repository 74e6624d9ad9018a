#include "AppFeature/AppFeature.h"

#include "AppFeature/StatusItemController.h"
#include "CaptureFeature/ClipboardKeeper.h"
#include "CaptureFeature/IngestPipeline.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "Clients/CarbonKeys.h"
#include "ClientsLive/QuickLook/QuickLookPanel.h"
#include "Core/Logging.h"
#include "Database/DatabaseWriter.h"
#include "Dependencies/Dependencies.h"
#include "PanelFeature/Controller/PanelController.h"
#include "PanelFeature/Style/PanelMaterial.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "PasteFeature/PasteEngine.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"
#include "Settings/CapturePreferences.h"
#include "Settings/PanelPreferences.h"
#include "Settings/PastePreferences.h"
#include "SettingsFeature/OnboardingWindowController.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "SettingsFeature/SyncService.h"
#include "Sync/Engine/SyncEngineFactory.h"
#include "Sync/Metadata/SyncCaptureSession.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/Postgres/PostgresRecordStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <thread>

namespace quorin {

using namespace std::chrono_literals;

namespace {

// Time between two looks at the clipboard.
constexpr Clock::Duration pollInterval = 500ms;
// How long an application that quits and asks to have its copy kept waits
// for that copy's capture, at most; toolkits wait five seconds or more.
constexpr Clock::Duration keepDecisionWait = 3s;
// How long the panel waits at start for the tray icon's first paint, at most.
constexpr Clock::Duration trayIconWait = 500ms;

} // namespace

// Calls its action once, from the event loop, after the first paint of a
// widget of the program.
class AppFeature::FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> action) : m_action(std::move(action))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaintWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_action)
            std::exchange(m_action, {})();
        return false;
    }

private:
    std::function<void()> m_action;
};

class AppFeature::GuiThreadRefusesWrites {
public:
    explicit GuiThreadRefusesWrites(std::shared_ptr<DatabaseWriter> database) : m_database(std::move(database))
    {
        m_database->refuseWritesOn(std::this_thread::get_id());
        // From here on nothing here waits for the writer, however long the
        // file's own upkeep holds it.
        m_database->allowLongUpkeep();
    }
    ~GuiThreadRefusesWrites() { m_database->refuseWritesOn({}); }
    GuiThreadRefusesWrites(const GuiThreadRefusesWrites &) = delete;
    GuiThreadRefusesWrites &operator=(const GuiThreadRefusesWrites &) = delete;

private:
    const std::shared_ptr<DatabaseWriter> m_database;
};

std::unique_ptr<AppFeature> AppFeature::launch(InterpretClient interpret, std::optional<MapSnapshotClient> mapSnapshot,
                                               PanelLayout layout)
{
    // The history database comes first: nothing else is built without it.
    try {
        Dependencies::setDefaultDatabase(AppDatabase::appDatabase(false));
    } catch (...) {
        fatal(QStringLiteral("Could not open the Quorin database.\n\n")
              + debugDescription(PersistenceError::from(std::current_exception())));
        return nullptr;
    }
    // Once sync has been set up, its capture records every change from the
    // first write on, whether sync runs or not.
    auto syncCapture = std::make_unique<SyncCaptureSession>(Dependencies::defaultDatabase(), SystemClock::shared());
    // From here on the GUI thread never waits for the writer, which the
    // capture's start-up work may hold for seconds.
    auto guiThreadRefusesWrites = std::make_unique<GuiThreadRefusesWrites>(Dependencies::defaultDatabase());
    return std::unique_ptr<AppFeature>(new AppFeature(std::move(syncCapture), std::move(guiThreadRefusesWrites),
                                                      std::move(interpret), std::move(mapSnapshot), layout));
}

AppFeature::AppFeature(std::unique_ptr<SyncCaptureSession> syncCapture,
                       std::unique_ptr<GuiThreadRefusesWrites> guiThreadRefusesWrites, InterpretClient interpret,
                       std::optional<MapSnapshotClient> mapSnapshot, PanelLayout layout)
    : m_clock(SystemClock::shared())
    , m_settings(SettingsStore::openStandard())
    , m_repository(Dependencies::value<ClipboardRepositoryKey>())
    // The Delete of a copy from another device goes the panel's way: the
    // item never shows while it is deleted off the GUI thread (a copied list
    // can hold a million rows), and a failure brings its card back.
    , m_services(LiveServices::build(m_settings, {.deleteHistoryItem =
                                                      [this](const ID<ClipboardItem> &item) {
                                                          completeStart();
                                                          m_panel->model().deleteItem(item);
                                                      }}))
    , m_interpret(std::move(interpret))
    , m_mapSnapshot(mapSnapshot ? std::move(*mapSnapshot) : m_services.mapSnapshot)
    , m_layout(layout)
    , m_syncCapture(std::move(syncCapture))
    , m_guiThreadRefusesWrites(std::move(guiThreadRefusesWrites))
{
    // What the user sees first is the tray icon, and copies are recorded
    // from then on; the panel and the windows, which take far longer to
    // build, come after the icon has painted.
    buildPasteRoad();
    buildCaptureRoad();
    startCapture();
    buildTray();
    buildClipboardKeeper();
    completeStartAfterTheIcon();
}

void AppFeature::completeStartAfterTheIcon()
{
    // Building the panel holds the event loop for a while: the icon is let
    // paint first, when there is one to paint (the first widget painted is
    // the icon's: nothing else shows yet), for trayIconWait at most (a tray
    // that does not embed icons in windows paints none of Quorin's).
    if (!m_statusItem->trayIcon().isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_completeStart = m_clock->schedule(0ms, [this] { completeStart(); });
        return;
    }
    m_firstPaint = std::make_unique<FirstPaintWatcher>(
        [this] { m_completeStart = m_clock->schedule(0ms, [this] { completeStart(); }); });
    m_completeStart = m_clock->schedule(trayIconWait, [this] { completeStart(); });
}

void AppFeature::completeStart()
{
    m_firstPaint.reset();
    m_completeStart.cancel();
    if (m_panel)
        return;
    buildPanel();
    buildSettingsWindows();
    // Once the panel has grabbed its hot key, or found it taken.
    logHowToReachQuorin();
    if (m_hotKeyTakenLogged)
        m_statusItem->activatePanelShortcutTakenChanged();
    m_hotKeyTaken = m_services.hotkey.takenChanged([this] {
        logTakenPinboardHotKeys();
        if (m_services.hotkey.isTaken(rawKey(AppShortcut::activatePanel)) == m_hotKeyTakenLogged)
            return;
        logPanelHotKey();
        m_statusItem->activatePanelShortcutTakenChanged();
    });
    m_syncService->activateIfEnabled();
    m_onboarding->showIfNeeded();
}

AppFeature::~AppFeature()
{
    // A deletion under way stops at once and stays recorded, to be done at
    // the next start: the panel's edits are waited for below, and the
    // deletion of a list of a million files takes a minute on a busy machine.
    m_repository.stopDeletions();
    // Sync ends first, while the history it exchanges is whole; the stored
    // preference stays, so the next start resumes it.
    if (m_syncService)
        m_syncService->stopEngine();
    // Before any member goes: fetches in flight end at once and later ones
    // fail, so the pipeline's link task under way returns promptly; the HTTP
    // layer's pool drops its waiting work and is waited for while what that
    // work uses still exists. Member order does the rest.
    m_services.http->shutdown();
    // An import under way stops before its next item and is waited for.
    if (m_settingsWindow)
        m_settingsWindow->model().stopImport();
}

void AppFeature::buildPasteRoad()
{
    const SettingsStore settings = m_settings;
    m_pasteEngine = std::make_unique<PasteEngine>(PasteEngine::Parameters{
        .repository = m_repository,
        .pasteboard = m_services.pasteboard,
        .injection = m_services.pasteInjection,
        .permissions = m_services.permissions,
        .focus = m_services.focus,
        .preferences = [settings] { return pastePreferences(settings); },
        .now = [clock = m_clock] { return clock->now(); },
    });
    PasteEngine *const engine = m_pasteEngine.get();
    // A paste whose application did not get what it wrote is told in the
    // panel's header and the tray, until the next paste.
    m_pasteWithSound =
        Wiring::pasteWithSound(&m_wiring,
                               Wiring::tellingPasteFailures(
                                   &m_wiring, m_services.pasteboard,
                                   [engine](const PasteRequest &request) { return engine->perform(request); },
                                   [this](const std::optional<QString> &notice) {
                                       m_pasteNotice = notice;
                                       if (m_panel)
                                           m_panel->model().setPasteNotice(notice);
                                       if (m_statusItem)
                                           m_statusItem->setPasteNotice(notice);
                                   }),
                               settings, m_services.sound);
}

void AppFeature::buildCaptureRoad()
{
    const SettingsStore settings = m_settings;
    const Wiring::PresentRemoteCopyOverlay presentRemoteCopyOverlay =
        Wiring::presentRemoteCopyOverlay(settings, m_services.macActivity, m_services.remoteCopyOverlay);

    m_ingest = std::make_unique<IngestPipeline>(IngestPipeline::Parameters{
        .repository = m_repository,
        .thumbnail = m_services.thumbnail,
        .ocr = m_services.ocr,
        .summary = m_services.summary,
        .linkMetadata = m_services.linkMetadata,
        .preferences =
            [settings, apps = m_services.appIcon] {
                CapturePreferences preferences = capturePreferences(settings);
                preferences.ignoreRules = ignoringSameApplications(std::move(preferences.ignoreRules), apps);
                return preferences;
            },
        .clock = m_clock,
    });

    IngestPipeline *const ingest = m_ingest.get();
    m_monitor = std::make_unique<PasteboardMonitor>(PasteboardMonitor::Parameters{
        .clock = m_clock,
        .interval = pollInterval,
        .pasteboard = m_services.pasteboard,
        .initiallyPaused = settings.pauseRecording().get(),
        .onCapture = Wiring::handleCapture(
            &m_wiring, m_services.modifierState, settings,
            [this, ingest](RawCapture capture) {
                const qint64 changeCount = capture.changeCount;
                // Captures come from the event loop, once the keeper is built.
                return m_keeper->follow(changeCount, ingest->ingest(std::move(capture)));
            },
            m_pasteWithSound, m_services.pasteboard, presentRemoteCopyOverlay),
    });
}

void AppFeature::buildClipboardKeeper()
{
    m_keeper = std::make_unique<ClipboardKeeper>(ClipboardKeeper::Parameters{
        .pasteboard = m_services.pasteboard,
        .repository = m_repository,
        .isRecording = [this] { return m_monitor && !m_monitor->isPaused(); },
        .clock = m_clock,
        .decisionWait = keepDecisionWait,
    });
}

void AppFeature::buildPanel()
{
    const SettingsStore settings = m_settings;
    m_panel = std::make_unique<PanelController>(PanelController::Parameters{
        .repository = m_repository,
        .frontmost = m_services.frontmostApp,
        .appIcon = m_services.appIcon,
        .favicon = m_services.favicon,
        .cardLayout = m_layout == PanelLayout::expandedCards ? PanelCardLayout::expanded : PanelCardLayout::standard,
        .interpret = m_interpret,
        .mapSnapshot = m_mapSnapshot,
        .imageConversion = m_services.imageConversion,
        // The same value as the ingest pipeline's.
        .linkMetadata = m_services.linkMetadata,
        .hotkey = m_services.hotkey,
        .dragFile = m_services.dragFile,
        .dragFormats = m_services.pasteboard.dragFormats,
        .quickLook = m_services.panelQuickLook,
        .writeImagePayload = Wiring::writePayloadWithSound(m_services.pasteboard, settings, m_services.sound),
        .loadImageConversionOptions = [settings] { return settings.imageConversionOptions().get(); },
        .saveImageConversionOptions =
            [settings](const ImageConversionOptions &options) { settings.setImageConversionOptions(options); },
        .performPaste = m_pasteWithSound,
        .preparePaste =
            [engine = m_pasteEngine.get()](const std::optional<PasteRequest> &request) { engine->prepare(request); },
        .preferences = [settings] { return panelPreferences(settings); },
        .digitOfKey = m_services.modifierState.digitOfKey,
        .clock = m_clock,
        .focus = m_services.focus,
        .pointerState = m_services.pointerState,
        .environment = PanelController::Environment::live(m_services.windowSystem, m_services.http->pool()),
    });
    // The preview opened from the panel reads as part of it: its colours, and
    // text at the panel's body size.
    QuickLookPanel::shared()->setLook(PanelMaterial::palette(), PanelTheme::font(13));
    PanelController *const panel = m_panel.get();
    PasteboardMonitor *const monitor = m_monitor.get();
    QObject::connect(m_pasteEngine.get(), &PasteEngine::willPost, &m_wiring, [panel] { panel->hide(false); });
    panel->onWillShow = [monitor] { monitor->pollNow(); };
    // A copy that cannot be saved is lost: the panel says so, as the tray
    // does, until one is saved again.
    panel->model().setCaptureNotice(m_ingest->storeFailure());
    panel->model().setPasteNotice(m_pasteNotice);
    QObject::connect(m_ingest.get(), &IngestPipeline::storeFailureChanged, &m_wiring,
                     [panel](const std::optional<QString> &failure) { panel->model().setCaptureNotice(failure); });
}

void AppFeature::startCapture()
{
    m_monitor->start();
    qCInfo(lcApp).noquote() << QStringLiteral("Capture started (paused=%1)")
                                   .arg(m_settings.pauseRecording().get() ? QStringLiteral("true")
                                                                          : QStringLiteral("false"));
}

void AppFeature::buildSettingsWindows()
{
    m_onboarding = std::make_unique<OnboardingWindowController>(m_services.permissions, m_clock);
    // Records are sealed on this computer with the key from the sync
    // passphrase before they reach the server.
    const auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile::standard());
    m_syncService = std::make_shared<SyncService>(
        m_settings,
        makeSyncEngine(m_settings, m_clock,
                       [keyring](const SyncConnectionParameters &parameters) {
                           return std::make_unique<EncryptedRecordStore>(
                               std::make_unique<PostgresRecordStore>(parameters), keyring);
                       }),
        [clock = m_clock] { return clock->now(); }, keyring);
    const ShortcutNames shortcutNames{rawKey(AppShortcut::activatePanel), rawKey(AppShortcut::nextPinboard),
                                      rawKey(AppShortcut::previousPinboard)};
    m_settingsWindow = std::make_unique<SettingsWindowController>(SettingsWindowController::Parameters{
        .model =
            {
                .settings = m_settings,
                .sync = m_syncService,
                .repository = m_repository,
                .launchAtLogin = m_services.launchAtLogin,
                .appBundle = m_services.appBundle,
                .pasteboard = m_services.pasteboard,
                .appIcon = m_services.appIcon,
                .summary = m_services.summary,
                .shortcutNames = shortcutNames,
                .clock = m_clock,
            },
        .hotkeys = m_services.hotkey,
    });
    OnboardingWindowController *const onboarding = m_onboarding.get();
    SettingsWindowController *const settingsWindow = m_settingsWindow.get();
    m_panel->onNeedsAccessibility = [onboarding] { onboarding->show(); };
    m_panel->onOpenSettings = [settingsWindow] { settingsWindow->show(); };
    // As the tray menu's Quit: exit(), not quit(), which gives up at the
    // settings window (it only hides).
    m_panel->onQuit = [] { QCoreApplication::exit(0); };
}

void AppFeature::buildTray()
{
    // A click that comes before the panel is built builds it first.
    const HotkeyClient hotkeys = m_services.hotkey;
    m_statusItem = std::make_unique<StatusItemController>(StatusItemController::Parameters{
        .monitor = m_monitor.get(),
        .settings = m_settings,
        .onOpenPanel =
            [this] {
                completeStart();
                m_panel->toggle();
            },
        .onOpenSettings = [this] { showSettings(); },
        .activatePanelShortcut = [hotkeys] { return hotkeys.shortcut(rawKey(AppShortcut::activatePanel)); },
        .activatePanelShortcutTaken = [hotkeys] { return hotkeys.isTaken(rawKey(AppShortcut::activatePanel)); },
    });
    // A copy that cannot be saved is lost: the tray says so until one is
    // saved again.
    StatusItemController *const statusItem = m_statusItem.get();
    QObject::connect(m_ingest.get(), &IngestPipeline::storeFailureChanged, &m_wiring,
                     [statusItem](const std::optional<QString> &failure) { statusItem->setCaptureNotice(failure); });
    statusItem->setPasteNotice(m_pasteNotice);
}

bool AppFeature::logPanelHotKey()
{
    const QString name = rawKey(AppShortcut::activatePanel);
    const std::optional<StoredShortcut> shortcut = m_services.hotkey.shortcut(name);
    m_hotKeyTakenLogged = shortcut && m_services.hotkey.isTaken(name);
    if (!shortcut) {
        qCInfo(lcApp) << "No hot key opens the panel";
    } else if (m_hotKeyTakenLogged) {
        qCWarning(lcApp).noquote() << QStringLiteral("No hot key opens the panel: another application holds %1. "
                                                     "Choose another in Settings → Shortcuts")
                                          .arg(CarbonKeys::displayText(*shortcut));
    } else {
        qCInfo(lcApp).noquote() << QStringLiteral("The panel opens with %1").arg(CarbonKeys::displayText(*shortcut));
    }
    return shortcut && !m_hotKeyTakenLogged;
}

void AppFeature::logTakenPinboardHotKeys()
{
    for (const AppShortcut key : {AppShortcut::nextPinboard, AppShortcut::previousPinboard}) {
        const QString name = rawKey(key);
        const std::optional<StoredShortcut> shortcut = m_services.hotkey.shortcut(name);
        const bool taken = shortcut && m_services.hotkey.isTaken(name);
        if (taken == m_pinboardHotKeysTakenLogged.contains(name))
            continue;
        if (!taken) {
            m_pinboardHotKeysTakenLogged.removeAll(name);
            continue;
        }
        m_pinboardHotKeysTakenLogged.append(name);
        qCWarning(lcApp).noquote() << QStringLiteral("%1 does not open the %2 pinboard: another application holds it. "
                                                     "Choose another in Settings → Shortcuts")
                                          .arg(CarbonKeys::displayText(*shortcut), key == AppShortcut::nextPinboard
                                                                                       ? QStringLiteral("next")
                                                                                       : QStringLiteral("previous"));
    }
}

void AppFeature::logHowToReachQuorin()
{
    logTakenPinboardHotKeys();
    const bool byHotKey = logPanelHotKey();
    // Without a tray nothing shows that Quorin runs, and the menu is out of reach.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const auto shortcut = m_services.hotkey.shortcut(rawKey(AppShortcut::activatePanel));
        qCWarning(lcApp).noquote()
            << (byHotKey ? QStringLiteral("No system tray: Quorin shows no icon. For Settings, open the panel with "
                                          "%1, then press Ctrl+, (or start quorin again)")
                               .arg(CarbonKeys::displayText(*shortcut))
                         : QStringLiteral("No system tray: Quorin shows no icon. For Settings, start quorin again"));
    }
}

void AppFeature::showSettings()
{
    completeStart();
    m_settingsWindow->show();
}

void AppFeature::fatal(const QString &message)
{
    qCCritical(lcApp).noquote() << QStringLiteral("Fatal: %1").arg(message);
    QMessageBox alert(QMessageBox::Critical, QStringLiteral("Quorin"), QStringLiteral("Quorin can’t start"),
                      QMessageBox::Ok);
    alert.setInformativeText(message);
    alert.exec();
}

} // namespace quorin
