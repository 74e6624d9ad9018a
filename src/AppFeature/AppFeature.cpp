#include "AppFeature/AppFeature.h"

#include "AppFeature/StatusItemController.h"
#include "AppFeature/Wiring.h"
#include "CaptureFeature/IngestPipeline.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "ClientsLive/MacActivityClientLive.h"
#include "ClientsLive/ModifierStateClientLive.h"
#include "ClientsLive/OCRClientLive.h"
#include "ClientsLive/PasteInjectionClientLive.h"
#include "ClientsLive/PasteboardClientLive.h"
#include "ClientsLive/PermissionsClientLive.h"
#include "ClientsLive/SoundClientLive.h"
#include "ClientsLive/SummaryClientLive.h"
#include "ClientsLive/ThumbnailClientLive.h"
#include "Core/Logging.h"
#include "Dependencies/Dependencies.h"
#include "PasteFeature/PasteEngine.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"
#include "Platform/X11/X11Desktop.h"

#include <QMessageBox>

namespace quorin {

using namespace std::chrono_literals;

namespace {

// Time between two looks at the clipboard.
constexpr Clock::Duration pollInterval = 500ms;

} // namespace

std::unique_ptr<AppFeature> AppFeature::launch(InterpretClient interpret, MapSnapshotClient mapSnapshot,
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
    std::unique_ptr<AppFeature> app(new AppFeature);
    app->build(std::move(interpret), std::move(mapSnapshot), layout);
    return app;
}

void AppFeature::build(InterpretClient interpret, MapSnapshotClient mapSnapshot, PanelLayout layout)
{
    m_clock = SystemClock::shared();
    m_settings = SettingsStore::openStandard();
    const SettingsStore settings = *m_settings;
    m_repository = Dependencies::value<ClipboardRepositoryKey>();

    m_desktop = X11Desktop::open();
    m_pasteboard = livePasteboardClient([settings] { return settings.captureUniversalClipboard().get(); },
                                        m_desktop ? m_desktop->resolver : std::make_shared<AppIdResolver>());
    const SummaryClient summary = liveSummaryClient();
    const LinkMetadataClient linkMetadata = ServiceStandIns::linkMetadata();
    const PermissionsClient permissions = livePermissionsClient(m_desktop);

    m_pasteEngine = std::make_unique<PasteEngine>(
        *m_repository, *m_pasteboard, livePasteInjectionClient(m_desktop), permissions,
        [settings] { return settings.urlCleaningBehavior().get() != URLCleaningBehavior::off; },
        [clock = m_clock] { return clock->now(); });
    const SoundClient sound = liveSoundClient();
    PasteEngine *const pasteEngine = m_pasteEngine.get();
    const Wiring::PerformPaste pasteWithSound = Wiring::pasteWithSound(
        &m_wiring, [pasteEngine](const PasteRequest &request) { return pasteEngine->perform(request); }, settings,
        sound);

    m_remoteCopyOverlay = ServiceStandIns::remoteCopyOverlay();
    const Wiring::PresentRemoteCopyOverlay presentRemoteCopyOverlay =
        Wiring::presentRemoteCopyOverlay(settings, liveMacActivityClient(m_desktop), *m_remoteCopyOverlay);

    m_ingest = std::make_unique<IngestPipeline>(
        *m_repository, liveThumbnailClient(), liveOCRClient(), summary, linkMetadata,
        [settings] { return settings.ignoreRules(); }, [settings] { return settings.historyCapacity().get(); },
        [settings] { return settings.ocrEnabled().get(); }, [settings] { return settings.aiSummariesEnabled().get(); },
        m_clock);

    const bool initiallyPaused = settings.pauseRecording().get();
    IngestPipeline *const ingest = m_ingest.get();
    m_monitor = std::make_unique<PasteboardMonitor>(
        m_clock, pollInterval, *m_pasteboard, initiallyPaused,
        Wiring::handleCapture(
            &m_wiring, liveModifierStateClient(m_desktop), settings,
            [ingest](const RawCapture &capture) { return QtFuture::makeReadyFuture(ingest->ingest(capture)); },
            pasteWithSound, *m_pasteboard, presentRemoteCopyOverlay));

    m_interpret = std::move(interpret);
    m_mapSnapshot = std::move(mapSnapshot);
    m_layout = layout;
    QObject::connect(m_pasteEngine.get(), &PasteEngine::willPost, &m_wiring, [this] { m_panel.hide(false); });
    PasteboardMonitor *const monitor = m_monitor.get();
    m_panel.onWillShow = [monitor] { monitor->pollNow(); };

    m_monitor->start();
    qCInfo(lcApp).noquote() << QStringLiteral("Capture started (paused=%1)")
                                   .arg(initiallyPaused ? QStringLiteral("true") : QStringLiteral("false"));

    m_panel.onNeedsAccessibility = [this] { m_onboarding.show(); };
    m_panel.onOpenSettings = [this] { m_settingsWindow.show(); };

    m_statusItem = std::make_unique<StatusItemController>(
        monitor, settings, [this] { m_panel.toggle(); }, [this] { m_settingsWindow.show(); });

    m_onboarding.showIfNeeded();
}

AppFeature::~AppFeature()
{
    // Nothing new starts: no clicks, no ticks. A read under way is waited for
    // by the clipboard when it goes.
    m_statusItem.reset();
    if (m_monitor)
        m_monitor->stop();
    m_monitor.reset();
    // The enrichment and background work end before the repository, the
    // services and the database they use.
    if (m_ingest)
        m_ingest->shutdown();
    m_ingest.reset();
    m_pasteEngine.reset();
    m_pasteboard.reset();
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
