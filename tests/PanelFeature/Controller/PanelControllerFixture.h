/*
 * Sets up tests of PanelController: the controller is built on first use over PanelModelTest's
 * in-memory history, with a FakePanelWindow and fakes for focus, pointer, hotkeys, previews and
 * paste. Most fakes read the fixture's fields when they are called, so a test sets preferences,
 * pointer, held modifiers or outcomes before the call that needs them and may change them between
 * calls. The window and focus fakes append to one shared log, which takeLog drains, so tests can
 * check the order of window and focus operations. Key and context-menu events go to a KeyTarget
 * window, and whether it received them tells whether the panel consumed them.
 */
#pragma once

#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "PanelFeature/Controller/PanelController.h"
#include "PanelFeature/Model/PanelModelFixture.h"
#include "PanelFeature/Strip/PanelRootView.h"
#include "support/LogCapture.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWindow>

#include <map>

namespace quorin::testing {

// What the fakes were asked, in order, across the window and the focus.
using EventLog = std::shared_ptr<QStringList>;

// A reading with two values, as the interpreter might give for a colour.
inline Interpretation colourReading()
{
    // Confidence 1 and no notice; the values keep their order, Hex before RGB.
    return Interpretation{
        .sourceFormat = QStringLiteral("color"),
        .confidence = 1,
        .headline = QStringLiteral("Orange"),
        .kind = InterpretationKind::Plain{},
        .values = {{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
                   {QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")}},
        .notice = std::nullopt,
    };
}

// The panel's window without a window: it records what it is asked, slides
// only when the test ends a slide, and gains or loses the focus when the
// test says so.
class FakePanelWindow final : public PanelWindow {
public:
    // A slide as requested; its completion runs only when the test calls finishSlide.
    struct Slide {
        QRectF target;
        std::chrono::milliseconds duration;
        std::function<void()> completion;
    };

    // The log is shared with the fixture and its focus fake.
    explicit FakePanelWindow(EventLog log) : m_log(std::move(log)) {}

    void setContent(std::unique_ptr<QWidget> widget) override { content = std::move(widget); }
    QRectF frame() const override { return currentFrame; }
    // Stops any slide first, so after a direct frame finishSlide fails its assert until a new
    // slide starts.
    void setFrame(const QRectF &frame) override
    {
        stopSlide();
        currentFrame = frame;
        *m_log << QStringLiteral("setFrame");
    }
    // Records the request without moving the frame, which keeps its old value until finishSlide;
    // the easing curve is ignored.
    void slide(const QRectF &frame, std::chrono::milliseconds duration, const QEasingCurve &,
               std::function<void()> completion) override
    {
        stopSlide();
        slides.push_back({frame, duration, std::move(completion)});
        sliding = true;
        *m_log << QStringLiteral("slide");
    }
    // Neither moves the frame nor runs the completion.
    void stopSlide() override { sliding = false; }
    bool isOnScreen() const override { return onScreen; }
    // Puts the window on screen but gives no focus; focus comes only from gainFocus.
    void orderFrontAndMakeKey() override
    {
        onScreen = true;
        *m_log << QStringLiteral("orderFrontAndMakeKey");
    }
    // Only logged: focus still waits for gainFocus.
    void makeKey() override { *m_log << QStringLiteral("makeKey"); }
    // Drops the focus without calling onResignKey.
    void orderOut() override
    {
        stopSlide();
        onScreen = false;
        hasFocus = false;
        *m_log << QStringLiteral("orderOut");
    }
    // False while a popup is open even with focus, while holdsFocus ignores the popup, so a test
    // can make the window hold the focus without being key.
    bool isKeyWindow() const override { return hasFocus && !popupOpen; }
    bool holdsFocus() const override { return hasFocus; }
    // Null unless a test sets native.
    QWindow *nativeWindow() const override { return native; }

    // The slide under way reaches its end: the frame moves, the completion
    // runs.
    void finishSlide()
    {
        // ASSERT_TRUE returns early when no slide is under way; only the latest slide is
        // completed, earlier ones never are.
        ASSERT_TRUE(sliding);
        sliding = false;
        currentFrame = slides.back().target;
        if (slides.back().completion)
            slides.back().completion();
    }
    void gainFocus()
    {
        // The flag changes before the callback, so the callback, when set, sees the new focus
        // state.
        hasFocus = true;
        if (onBecomeKey)
            onBecomeKey();
    }
    void loseFocus()
    {
        hasFocus = false;
        if (onResignKey)
            onResignKey();
    }

    // The widget the controller handed over, owned here.
    std::unique_ptr<QWidget> content;
    // The frame before any setFrame or finished slide.
    QRectF currentFrame{0, 0, 800, 360};
    // Every slide request, in order, none removed.
    std::vector<Slide> slides;
    bool sliding = false;
    bool onScreen = false;
    bool hasFocus = false;
    bool popupOpen = false;
    QWindow *native = nullptr;

private:
    EventLog m_log;
};

// A window that receives what the panel's key monitor passes on.
class KeyTarget final : public QWindow {
public:
    QList<int> received;
    int contextMenus = 0;

protected:
    // Only key presses are counted; releases reach QWindow's default handler and are not recorded.
    void keyPressEvent(QKeyEvent *event) override { received << event->key(); }
    bool event(QEvent *event) override
    {
        // Counted, then handed on to QWindow's default handling.
        if (event->type() == QEvent::ContextMenu)
            ++contextMenus;
        return QWindow::event(event);
    }
};

// A panel controller over an in-memory history, with fakes for everything
// around it; one screen of 1280 by 800 with 40 at the bottom taken.
class PanelControllerTest : public PanelModelTest {
protected:
    // Built lazily so a test can set fields first; cardLayout is copied in at construction, while
    // preferences and the other fakes read the fields per call.
    PanelController &controller()
    {
        if (!m_controller)
            makeController();
        return *m_controller;
    }
    // Valid only once the controller exists: m_window is null before.
    FakePanelWindow &window() { return *m_window; }
    // Builds the controller when needed.
    PanelModel &panelModel() { return controller().model(); }

    void makeController()
    {
        // The unique_ptr moves into the environment and on into the controller; m_window is a
        // non-owning pointer to it.
        auto window = std::make_unique<FakePanelWindow>(log);
        m_window = window.get();
        // Restore always reports success; remember and giveBack log into the same list as the
        // window, so their order against window calls can be checked.
        const FocusClient focus{
            .remember = [this] { *log << QStringLiteral("remember"); },
            .restore = [](std::chrono::milliseconds) { return true; },
            .giveBack = [this] { *log << QStringLiteral("giveBack"); },
            .rememberedWindowPasteKeystroke = [this] { return pasteKeystroke; },
        };
        const PointerStateClient pointerState{.isLeftButtonDown = [this] { return leftButtonDown; }};
        PanelController::Environment environment{
            .window = std::move(window),
            .desktop = PanelDesktop{
                .screens = [] { return screenLayout(); },
                .pointer = [this] { return pointer; },
                .keyboardModifiers = [this] { return heldModifiers; },
            },
            .windowSystem = WindowSystemClient{
                .isCompositingManagerRunning = [] { return false; },
                .keepOutOfTaskbars = [](quintptr) {},
                // Only the details window asks: the test tells it its focus.
                .watchFocus =
                    [this](quintptr, std::function<void(bool)> onChange) {
                        // Keeps only the latest callback; tests call detailsFocus to report the
                        // details window's focus.
                        detailsFocus = std::move(onChange);
                        return Subscription([] {});
                    },
            },
            .executors = PanelExecutors{general.executor(), network.executor(), search.executor(), edits.executor()},
        };
        PanelController::Parameters parameters{
            .repository = repository,
            .frontmost = FrontmostAppClient{[] { return std::optional<QString>(); }},
            .appIcon = AppIconClient{},
            .favicon = FaviconClient{},
            .cardLayout = cardLayout,
            .interpret = InterpretClient{[this](const QString &text) {
                // Exact match on the text; text with no entry gets nullopt.
                const auto answer = interpretations.find(text);
                return answer == interpretations.end() ? std::nullopt : answer->second;
            }},
            .mapSnapshot = MapSnapshotClient{[](const MapSnapshotRequest &) { return std::optional<QByteArray>(); }},
            .imageConversion = ImageConversionClient{},
            .linkMetadata = LinkMetadataClient{},
            .hotkey =
                [this] {
                    // Starts from the test value and replaces four of its hooks.
                    HotkeyClient client = HotkeyClientKey::testValue();
                    client.events = [this](AppShortcut shortcut, std::function<void()> onPress) {
                        // shortcutOrder keeps registration order; a second registration of a
                        // shortcut replaces its callback, and the Subscription's action erases the
                        // entry.
                        shortcutOrder << rawKey(shortcut);
                        hotkeys[shortcut] = std::move(onPress);
                        return Subscription([this, shortcut] { hotkeys.erase(shortcut); });
                    };
                    client.shortcut = [this](const QString &name) {
                        // nullopt when the settings hold nothing under that name.
                        const auto stored = storedShortcuts.find(name);
                        return stored == storedShortcuts.end() ? std::nullopt
                                                               : std::optional<StoredShortcut>(stored->second);
                    };
                    client.holdKeysAfter = [this](AppShortcut shortcut, std::function<bool()> holds) {
                        keyHolds[shortcut] = std::move(holds);
                    };
                    // Each release is appended, so a test can count releases and see where each
                    // went.
                    client.releaseHeldKeys = [this](QObject *receiver) { heldKeysReleasedTo.push_back(receiver); };
                    return client;
                }(),
            .dragFile = DragFileClient{},
            .dragFormats = [](const PasteboardPayload &) { return PasteboardFormats(); },
            .quickLook = QuickLookClient{[this](const QuickLookPreviewRequest &request) {
                // Recorded before the optional throw, so previews holds the request even when the
                // preview fails.
                previews.push_back(request);
                if (quickLookError)
                    throw *quickLookError;
            }},
            .writeImagePayload = [](const PasteboardPayload &) {},
            .loadImageConversionOptions = [] { return ImageConversionOptions::standard(); },
            .saveImageConversionOptions = [](const ImageConversionOptions &) {},
            .performPaste =
                [this](const PasteRequest &request) {
                    pasteRequests.push_back(request);
                    // Every request is kept, and each is answered with a future already holding
                    // pasteOutcome as it is at the call.
                    return QtFuture::makeReadyFuture(pasteOutcome);
                },
            .preparePaste = {},
            .preferences =
                [this] {
                    // Built anew on every call, so changing a modifier field between presses
                    // changes how the next press resolves; cleaning links by default is fixed on.
                    return PanelPreferences{.pasteMode = pasteMode,
                                            .cleansLinksByDefault = true,
                                            .quickPasteModifier = quickPasteModifier,
                                            .plainTextModifier = plainTextModifier};
                },
            .digitOfKey = {},
            .clock = clock,
            .focus = focus,
            .pointerState = pointerState,
            .environment = std::move(environment),
        };
        m_controller = std::make_unique<PanelController>(std::move(parameters));
    }

    // The full 1280 by 800 frame paired with the visible 1280 by 760.
    static ScreenLayout screenLayout()
    {
        return ScreenLayout{.screens = {{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)}}, .primaryIndex = 0};
    }

    // Shows the panel, which gains the focus and slides all the way in.
    void showFocused()
    {
        // Order: show, then focus, then the end of the slide, then deliver.
        controller().show();
        window().gainFocus();
        window().finishSlide();
        deliver();
    }

    // Sends a key press to a window, as the window system would, while the
    // panel's monitor is installed. True when the key was consumed.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent passes the event through any installed event filters before the target, and
        // the key counts as consumed when the target's count has not grown.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const qsizetype before = keyTarget.received.size();
        QCoreApplication::sendEvent(&keyTarget, &event);
        deliver();
        return keyTarget.received.size() == before;
    }
    // Sends a context-menu event to a window, as the window system does for
    // the Menu key or a right-click. True when it was consumed.
    bool contextMenu(QContextMenuEvent::Reason reason, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QContextMenuEvent event(reason, QPoint(10, 10), QPoint(10, 10), modifiers);
        const int before = keyTarget.contextMenus;
        QCoreApplication::sendEvent(&keyTarget, &event);
        deliver();
        return keyTarget.contextMenus == before;
    }
    // Nothing to report: KeyTarget records no releases.
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&keyTarget, &event);
    }

    void pressShortcut(AppShortcut shortcut)
    {
        // Fails and returns when nothing is registered for the shortcut, for instance after its
        // subscription was erased.
        ASSERT_TRUE(hotkeys.contains(shortcut));
        hotkeys.at(shortcut)();
        deliver();
    }

    // Returns the log so far and leaves it empty.
    QStringList takeLog() { return std::exchange(*log, {}); }
    // The next controller() call builds a new controller with a new fake window.
    void destroyController() { m_controller.reset(); }

    EventLog log = std::make_shared<QStringList>();
    // Read only at construction; set it before the first controller() call.
    PanelCardLayout cardLayout = PanelCardLayout::standard;
    QuickPasteModifier quickPasteModifier = QuickPasteModifier::command;
    PlainTextModifier plainTextModifier = PlainTextModifier::shift;
    // Returned by the focus fake at each call, so it can change between pastes.
    PasteKeystroke pasteKeystroke = PasteKeystroke::ctrlV;
    bool leftButtonDown = false;
    // The details window's focus as the window system reports it.
    std::function<void(bool focused)> detailsFocus;
    // Centred horizontally and inside the visible frame, which ends at 760.
    QPointF pointer{640, 700};
    // Empty by default: no modifiers held.
    Qt::KeyboardModifiers heldModifiers;
    std::map<AppShortcut, std::function<void()>> hotkeys;
    // Whether a press of each shortcut holds the keys typed after it, and
    // where each release of held keys sent them.
    std::map<AppShortcut, std::function<bool()>> keyHolds;
    std::vector<QObject *> heldKeysReleasedTo;
    // What the settings hold under each shortcut's name.
    std::map<QString, StoredShortcut> storedShortcuts;
    QStringList shortcutOrder;
    std::vector<QuickLookPreviewRequest> previews;
    // When set, each preview call throws a copy of it after recording the request.
    std::optional<QuickLookError> quickLookError;
    KeyTarget keyTarget;

private:
    FakePanelWindow *m_window = nullptr;
    std::unique_ptr<PanelController> m_controller;
};

} // namespace quorin::testing
