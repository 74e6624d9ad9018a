#pragma once

#include "AppFeature/PanelLayout.h"
#include "AppFeature/StandIns/OnboardingWindowControllerStandIn.h"
#include "AppFeature/StandIns/PanelControllerStandIn.h"
#include "AppFeature/StandIns/ServiceStandIns.h"
#include "AppFeature/StandIns/SettingsWindowControllerStandIn.h"
#include "Clients/InterpretClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/RemoteCopyOverlayClient.h"
#include "ClientsLive/InterpretClientLive.h"
#include "Core/Clock.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/SettingsStore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quorin {

class IngestPipeline;
class PasteEngine;
class PasteboardMonitor;
class StatusItemController;
struct X11Desktop;

// The composition root: opens the history, builds the preference store,
// every live service, the paste engine, the ingest pipeline, the clipboard
// monitor, the panel, the windows and the tray icon, connects them, and
// starts the monitor. It keeps one of each for the life of the program.
//
// Destroying it stops the work that runs on other threads (the monitor's
// read, the enrichment queue, background tasks) before the objects it uses
// go. GUI thread.
class AppFeature {
public:
    // Everything built and started; nothing when the history database cannot
    // be opened, after the fatal alert (see fatal()): the program then ends
    // with status 1.
    static std::unique_ptr<AppFeature> launch(InterpretClient interpret = nativeInterpretClient(),
                                              MapSnapshotClient mapSnapshot = ServiceStandIns::mapSnapshot(),
                                              PanelLayout layout = PanelLayout::standard);
    ~AppFeature();
    AppFeature(const AppFeature &) = delete;
    AppFeature &operator=(const AppFeature &) = delete;

    // Logs "Fatal: <message>" at fault level and shows the modal alert
    // "Quorin can’t start" with the message. Returns when the alert is
    // dismissed; the caller ends the program with status 1.
    static void fatal(const QString &message);

private:
    AppFeature() = default;
    void build(InterpretClient interpret, MapSnapshotClient mapSnapshot, PanelLayout layout);

    std::shared_ptr<Clock> m_clock;
    std::optional<SettingsStore> m_settings;
    std::optional<ClipboardRepository> m_repository;
    std::shared_ptr<X11Desktop> m_desktop;
    std::optional<PasteboardClient> m_pasteboard;
    std::unique_ptr<PasteEngine> m_pasteEngine;
    std::unique_ptr<IngestPipeline> m_ingest;
    std::unique_ptr<PasteboardMonitor> m_monitor;
    // The panel takes these when it arrives.
    std::optional<InterpretClient> m_interpret;
    std::optional<MapSnapshotClient> m_mapSnapshot;
    PanelLayout m_layout = PanelLayout::standard;
    PanelControllerStandIn m_panel;
    OnboardingWindowControllerStandIn m_onboarding;
    SettingsWindowControllerStandIn m_settingsWindow;
    std::optional<RemoteCopyOverlayClient> m_remoteCopyOverlay;
    std::unique_ptr<StatusItemController> m_statusItem;
    // The context of the wiring's continuations and connections: destroyed
    // first, so that none of them runs during the teardown.
    QObject m_wiring;
};

} // namespace quorin
