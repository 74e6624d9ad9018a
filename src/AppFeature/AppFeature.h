#pragma once

#include "AppFeature/PanelLayout.h"
#include "AppFeature/Wiring.h"
#include "Clients/InterpretClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Clients/Subscription.h"
#include "ClientsLive/LiveServices.h"
#include "ClientsLive/Text/InterpretClientLive.h"
#include "Core/Clock.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/SettingsStore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quorin {

class ClipboardKeeper;
class IngestPipeline;
class OnboardingWindowController;
class PanelController;
class PasteEngine;
class PasteboardMonitor;
class SettingsWindowController;
class StatusItemController;
class SyncCaptureSession;
class SyncService;

// The composition root: opens the history, builds the preference store,
// every live service, the paste engine, the ingest pipeline, the clipboard
// monitor and keeper, the panel, the windows and the tray icon, connects them, and
// starts the monitor. It keeps one of each for the life of the program.
//
// Start-up shows the tray icon first: launch() builds the roads, starts the
// monitor and installs the icon; the panel (with the global hot keys) and
// the windows follow from the event loop once the icon has painted (half a
// second at most), or at once when the icon or a second start asks for them
// before that.
//
// Each road is built by a builder of its own; destruction runs in the
// reverse order of the members below, so that the work on other threads (the
// monitor's read, the enrichment queue, background tasks, a keystroke under
// way) ends before the objects it uses go. GUI thread.
class AppFeature {
public:
    // Everything built and started; nothing when the history database cannot
    // be opened, after the fatal alert (see fatal()): the program then ends
    // with status 1. Without a map snapshot client the live one over the HTTP
    // layer serves (tests pass their own).
    static std::unique_ptr<AppFeature> launch(InterpretClient interpret = nativeInterpretClient(),
                                              std::optional<MapSnapshotClient> mapSnapshot = std::nullopt,
                                              PanelLayout layout = PanelLayout::standard);
    ~AppFeature();
    AppFeature(const AppFeature &) = delete;
    AppFeature &operator=(const AppFeature &) = delete;

    // Logs "Fatal: <message>" at fault level and shows the modal alert
    // "Quorin can’t start" with the message. Returns when the alert is
    // dismissed; the caller ends the program with status 1.
    static void fatal(const QString &message);

    // Shows, raises and activates the Settings window (a later start of the
    // program asks for it).
    void showSettings();

private:
    class GuiThreadRefusesWrites;
    AppFeature(std::unique_ptr<SyncCaptureSession> syncCapture,
               std::unique_ptr<GuiThreadRefusesWrites> guiThreadRefusesWrites, InterpretClient interpret,
               std::optional<MapSnapshotClient> mapSnapshot, PanelLayout layout);

    void buildPasteRoad();
    void buildCaptureRoad();
    void startCapture();
    void buildTray();
    void buildClipboardKeeper();
    // Calls completeStart() once the tray icon has painted.
    void completeStartAfterTheIcon();
    // Builds the panel and the windows and starts sync and onboarding, once.
    void completeStart();
    void buildPanel();
    void buildSettingsWindows();
    // One line naming the panel's hot key and, without a system tray, a
    // warning that says how to reach Settings.
    void logHowToReachQuorin();
    // Whether the panel's hot key opens it: that, or why not. Logged again
    // when another application takes the key or gives it back, or the user
    // picks a free one.
    bool logPanelHotKey();
    // A line for each pinboard hot key another application holds, once
    // each time it is taken.
    void logTakenPinboardHotKeys();

    // Values first: every object below holds copies of them.
    const std::shared_ptr<Clock> m_clock;
    const SettingsStore m_settings;
    const ClipboardRepository m_repository;
    const LiveServices m_services;
    // The panel's, beside the favicons and link metadata of m_services.
    const InterpretClient m_interpret;
    const MapSnapshotClient m_mapSnapshot;
    const PanelLayout m_layout;

    // Sync's change capture, installed before anything else writes: it goes
    // after every road that writes to the history, and marks the clean end.
    std::unique_ptr<SyncCaptureSession> m_syncCapture;
    // From here until every writer below has gone, the GUI thread never
    // writes to the history (DatabaseWriter::refuseWritesOn): its writes go
    // to threads of their own. Only the clean-end marker comes from it, once
    // they have stopped.
    std::unique_ptr<GuiThreadRefusesWrites> m_guiThreadRefusesWrites;

    // The paste road. The engine goes after the roads that paste through it,
    // waiting for a keystroke under way.
    std::unique_ptr<PasteEngine> m_pasteEngine;
    Wiring::PerformPaste m_pasteWithSound;
    // Why the last paste did not go through, until the next one.
    std::optional<QString> m_pasteNotice;
    // The capture road. The monitor goes before the keeper and the pipeline
    // it feeds (its read under way is dropped), the keeper gives up the
    // clipboard manager's part and waits for its read of an item, the
    // pipeline goes before the repository and the services its background
    // work uses (it waits for that work).
    std::unique_ptr<IngestPipeline> m_ingest;
    std::unique_ptr<ClipboardKeeper> m_keeper;
    std::unique_ptr<PasteboardMonitor> m_monitor;
    // The windows, which use both roads.
    std::unique_ptr<PanelController> m_panel;
    std::unique_ptr<OnboardingWindowController> m_onboarding;
    // Switches sync on and off; the Sync pane shows it. Its engine is
    // stopped at the start of the teardown, before anything it uses goes.
    std::shared_ptr<SyncService> m_syncService;
    // Its model waits for a running import when it goes, before the
    // repository and the database do.
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    // The tray goes first of all objects: no click arrives during the teardown.
    std::unique_ptr<StatusItemController> m_statusItem;
    // Tells the tray and the log when the panel's hot key is taken or given
    // back; it goes before the tray.
    Subscription m_hotKeyTaken;
    bool m_hotKeyTakenLogged = false;
    QStringList m_pinboardHotKeysTakenLogged;
    // The rest of the start, waiting for the icon's first paint.
    class FirstPaintWatcher;
    std::unique_ptr<FirstPaintWatcher> m_firstPaint;
    TimerHandle m_completeStart;
    // The context of the roads' continuations and connections; it goes before
    // everything, so that none of them runs during the teardown.
    QObject m_wiring;
};

} // namespace quorin
