#pragma once

#include "Clients/AppIconClient.h"
#include "Clients/DragFileClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/FocusClient.h"
#include "Clients/FrontmostAppClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/ImageConversionClient.h"
#include "Clients/InterpretClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PointerStateClient.h"
#include "Clients/QuickLookClient.h"
#include "Clients/WindowSystemClient.h"
#include "Core/Clock.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/PasteboardPayload.h"
#include "PanelFeature/Cards/PanelCardLayout.h"
#include "PanelFeature/Controller/HUDController.h"
#include "PanelFeature/Controller/KeyIntent.h"
#include "PanelFeature/Controller/PanelDesktop.h"
#include "PanelFeature/Controller/PanelKeyEvent.h"
#include "PanelFeature/Controller/PanelWindow.h"
#include "PanelFeature/ConversionDetail/ConversionDetailWindowController.h"
#include "PanelFeature/Model/PanelExecutors.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/SnippetEditor/SnippetEditorWindowController.h"
#include "PanelFeature/Strip/PanelRootView.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/PanelPreferences.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QThreadPool;

namespace quorin {

// The one long-lived object behind the floating panel: it owns the panel's
// window, model, content, the copy-only notice and the secondary windows,
// shows and hides the panel with its slides, carries out the keys while the
// panel has the focus, listens to the three global shortcuts and follows a
// card dragged out of the panel.
//
// X11 has no window that takes keys without being activated, so the panel
// takes the focus from the window the user came from: each show remembers
// that window first, and when the panel goes while it still holds the focus
// the focus goes back to it (not after the user clicked elsewhere).
//
// GUI thread. Made once at start.
class PanelController : public QObject {
    Q_OBJECT

public:
    // Where the panel shows and how it reads the desktop: the window, the
    // desktop queries, the window system, and where the model's blocking work
    // runs. Tests hand in fakes.
    struct Environment {
        std::unique_ptr<PanelWindow> window;
        PanelDesktop desktop;
        WindowSystemClient windowSystem;
        PanelExecutors executors;

        // A FloatingPanel over Qt's desktop; the model's network work on
        // `networkPool`, which must outlive the controller.
        static Environment live(WindowSystemClient windowSystem, QThreadPool *networkPool);
    };

    // What start-up hands the panel, in its order.
    struct Parameters {
        ClipboardRepository repository;
        FrontmostAppClient frontmost;
        AppIconClient appIcon;
        FaviconClient favicon;
        PanelCardLayout cardLayout = PanelCardLayout::standard;
        InterpretClient interpret;
        MapSnapshotClient mapSnapshot;
        ImageConversionClient imageConversion;
        LinkMetadataClient linkMetadata;
        HotkeyClient hotkey;
        DragFileClient dragFile;
        // What a dragged card's representations are offered as.
        decltype(PasteboardClient::dragFormats) dragFormats;
        QuickLookClient quickLook;
        std::function<void(const PasteboardPayload &payload)> writeImagePayload;
        std::function<ImageConversionOptions()> loadImageConversionOptions;
        std::function<void(const ImageConversionOptions &options)> saveImageConversionOptions;
        PanelModel::PerformPaste performPaste;
        // May be unset: nothing is read ahead.
        std::function<void(const std::optional<PasteRequest> &request)> preparePaste;
        // The preferences, read at each use.
        std::function<PanelPreferences()> preferences;
        // Which digit a key is by its physical key, whatever the layout made
        // of it under the held modifiers.
        PanelKeyEvent::DigitOfKey digitOfKey;
        std::shared_ptr<Clock> clock;
        FocusClient focus;
        PointerStateClient pointerState;
        Environment environment;
    };

    explicit PanelController(Parameters parameters, QObject *parent = nullptr);
    ~PanelController() override;

    // Set by start-up; read at the moment of use.
    // Runs the onboarding when the user clicks the notice's accessibility link.
    std::function<void()> onNeedsAccessibility = [] {};
    // Runs on Ctrl+, in the panel.
    std::function<void()> onOpenSettings = [] {};
    // Runs on Ctrl+Q in the panel.
    std::function<void()> onQuit = [] {};
    // Queued at every show, not awaited (start-up: look at the clipboard now).
    std::function<void()> onWillShow;

    // Hides the panel with a slide when it is shown, else shows it.
    void toggle();
    // Slides the panel up at the bottom of the screen under the pointer, with
    // the strip loaded afresh and the keys taken; nothing when shown. Alt
    // held narrows the strip to the focused card's application.
    void show();
    // Takes the panel down, sliding or at once; nothing when hidden.
    void hide(bool animated);

    bool isVisible() const { return m_isVisible; }
    bool isInlineEditorActive() const { return m_isInlineEditorActive; }
    bool isConversionDetailActive() const { return m_isConversionDetailActive; }
    bool isDraggingItem() const { return m_isDraggingItem; }
    int animationToken() const { return m_animationToken; }
    bool hasKeyMonitor() const { return bool(m_keyMonitor); }
    PanelModel &model() { return *m_model; }
    HUDController &hud() { return *m_hud; }
    ConversionDetailWindowController &conversionDetail() { return *m_conversionDetail; }
    SnippetEditorWindowController &snippetEditor() { return m_snippetEditor; }
    PanelRootView &rootView() { return *m_rootView; }

    // The next animation token: one more, wrapping past the largest.
    static int nextAnimationToken(int token);

private:
    class KeyMonitor;
    friend class KeyMonitor;

    // show() for a shortcut whose own modifiers may still be held.
    void show(Qt::KeyboardModifiers shortcutModifiers);
    // The modifiers of the shortcut stored under `shortcut` now.
    Qt::KeyboardModifiers modifiersOf(AppShortcut shortcut) const;
    // Narrows the strip by Alt and Shift as held now, leaving out the
    // shortcut's own.
    void filterByHeldModifiers();
    // The key monitor's handler: true when the event is consumed.
    bool handlePanelEvent(QObject *watched, QEvent *event);
    bool handleKeyDown(const QKeyEvent &event);
    // Whether the panel takes a context-menu event that came from the
    // keyboard: the Menu key's, where the key is the panel's own.
    bool takesKeyboardContextMenu(const QContextMenuEvent &event) const;
    KeyIntent intentOf(const QKeyEvent &event) const;
    void previewFocused();
    void quickLook(const ClipboardItem &item);
    void showConversionDetails(const ClipboardItem &item);
    void editSnippet(const ClipboardItem &item);
    void startHotkeyListeners();
    void watchDragDeparture();
    void dragDeparturePass();
    void endDrag();
    void removeKeyMonitor();
    void orderOut();
    void resignKey();

    const ClipboardRepository m_repository;
    const FrontmostAppClient m_frontmost;
    const HotkeyClient m_hotkey;
    const QuickLookClient m_quickLook;
    const std::function<PanelPreferences()> m_preferences;
    const PanelKeyEvent::DigitOfKey m_digitOfKey;
    const FocusClient m_focus;
    const PointerStateClient m_pointerState;
    const PanelDesktop m_desktop;
    const std::shared_ptr<Clock> m_clock;
    const std::chrono::milliseconds m_showDuration;
    const std::chrono::milliseconds m_hideDuration;
    const double m_panelHeight;

    std::unique_ptr<HUDController> m_hud;
    SnippetEditorWindowController m_snippetEditor;
    std::unique_ptr<ConversionDetailWindowController> m_conversionDetail;
    // The model outlives the window, whose content (the root view) uses it.
    std::unique_ptr<PanelModel> m_model;
    std::unique_ptr<PanelWindow> m_window;
    QPointer<PanelRootView> m_rootView;

    std::unique_ptr<KeyMonitor> m_keyMonitor;
    std::vector<Subscription> m_hotkeySubscriptions;
    bool m_isVisible = false;
    // The modifiers of the shortcut that showed the panel (or switched its
    // tab) held since its press. They are part of the shortcut, not a wish
    // to filter: each counts only once it has been let go and pressed again,
    // whatever order the keys are let go in and whether or not the panel had
    // the focus yet to see it.
    Qt::KeyboardModifiers m_shortcutModifiers;
    bool m_isInlineEditorActive = false;
    bool m_isConversionDetailActive = false;
    // The details window held the focus when the hide that closed it began.
    bool m_detailsHeldFocus = false;
    // Whether the window gained the focus since the current showing began:
    // only a loss after that is the panel's resignation.
    bool m_becameKeyInShowing = false;
    // Where a preview's representations are read.
    PanelExecutors::Executor m_generalExecutor;
    // The last preview asked for.
    quint64 m_quickLookTicket = 0;
    TimerHandle m_dragDepartureTask;
    bool m_isDraggingItem = false;
    int m_animationToken = 0;
};

} // namespace quorin
