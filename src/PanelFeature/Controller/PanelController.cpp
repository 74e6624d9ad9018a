#include "PanelFeature/Controller/PanelController.h"

#include "Clients/CarbonKeys.h"
#include "Core/ContinueOn.h"
#include "Core/EasingCurves.h"
#include "Core/FinishedResult.h"
#include "Core/FreedMemory.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Core/Utf8.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Cards/CardDragItemProvider.h"
#include "PanelFeature/Controller/FloatingPanel.h"
#include "PanelFeature/Controller/KeyIntent.h"
#include "PanelFeature/Strip/PanelRootView.h"
#include "Persistence/PersistenceError.h"
#include "ScreenGeometry/ScreenGeometry.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace quorin {

using namespace std::chrono_literals;

namespace {

// Whether an item's `textContent` may be the cut of a longer text: more than
// the cut's byte limit less the longest UTF-8 sequence.
bool mayHaveBeenCut(const QString &textContent)
{
    constexpr qsizetype threshold = maxTextContentUTF8ByteCount - 4;
    // Three bytes at most per UTF-16 unit: shorter texts need no counting.
    return textContent.size() * 3 > threshold && textContent.toUtf8().size() > threshold;
}

constexpr qint64 recentLimit = 200;
constexpr qint64 searchLimit = 200;
constexpr Clock::Duration searchDebounce = 150ms;
constexpr Clock::Duration observationDebounce = 80ms;
constexpr Clock::Duration dragPassInterval = 16ms;
// A dragged card may leave the panel by this much before the panel goes.
constexpr qreal dragZoneMargin = 24;

QString frameText(const QRectF &frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
             QString::number(frame.height()));
}

// The usual half-open test: the left and top edges are inside.
bool holds(const QRectF &rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Alt and Shift as they are once the modifier key of `event` has gone down
// or up: an event's modifiers are those held before it.
std::pair<bool, bool> altAndShiftAfter(const QKeyEvent &event)
{
    bool alt = event.modifiers() & Qt::AltModifier;
    bool shift = event.modifiers() & Qt::ShiftModifier;
    const bool down = event.type() == QEvent::KeyPress;
    if (event.key() == Qt::Key_Alt)
        alt = down;
    else if (event.key() == Qt::Key_Shift)
        shift = down;
    return {alt, shift};
}

// The modifiers among `fromShortcut` that `event` leaves as the shortcut's:
// one it shows up (`alt`, `shift` as they are after it) or presses afresh is
// the user's again.
Qt::KeyboardModifiers stillFromShortcut(Qt::KeyboardModifiers fromShortcut, const QKeyEvent &event, bool alt,
                                        bool shift)
{
    const bool pressed = event.type() == QEvent::KeyPress && !event.isAutoRepeat();
    if (!alt || (pressed && event.key() == Qt::Key_Alt))
        fromShortcut &= ~Qt::AltModifier;
    if (!shift || (pressed && event.key() == Qt::Key_Shift))
        fromShortcut &= ~Qt::ShiftModifier;
    return fromShortcut;
}

// The item's stored representations; none when the history cannot be read
// (the card then goes without its thumbnail, a drag without its data).
QList<ItemRepresentation> representationsOrNone(const ClipboardRepository &repository, const ID<ClipboardItem> &item)
{
    try {
        return repository.representations(item);
    } catch (const PersistenceError &error) {
        qCWarning(lcPanel).noquote()
            << QStringLiteral("representations unreadable: %1").arg(QString::fromUtf8(error.what()));
        return {};
    }
}

} // namespace

// The panel's keys while it is shown: an application-wide event filter that
// sees each key first where it reaches a window, before the window's widgets.
class PanelController::KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(PanelController *controller) : m_controller(controller)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyMonitor() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return m_controller && m_controller->handlePanelEvent(watched, event);
    }

private:
    QPointer<PanelController> m_controller;
};

PanelController::Environment PanelController::Environment::live(WindowSystemClient windowSystem,
                                                                QThreadPool *networkPool)
{
    return Environment{
        .window = std::make_unique<FloatingPanel>(windowSystem),
        .desktop = PanelDesktop::live(),
        .windowSystem = windowSystem,
        .executors = PanelExecutors::live(networkPool),
    };
}

PanelController::PanelController(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_repository(parameters.repository)
    , m_frontmost(parameters.frontmost)
    , m_hotkey(parameters.hotkey)
    , m_quickLook(parameters.quickLook)
    , m_preferences(parameters.preferences)
    , m_digitOfKey(parameters.digitOfKey)
    , m_focus(std::move(parameters.focus))
    , m_pointerState(std::move(parameters.pointerState))
    , m_desktop(parameters.environment.desktop)
    , m_clock(parameters.clock)
    , m_showDuration(180ms)
    , m_hideDuration(140ms)
    , m_panelHeight(parameters.cardLayout == PanelCardLayout::expanded ? 380 : 360)
{
    Environment &environment = parameters.environment;
    m_hud = std::make_unique<HUDController>(m_focus, environment.windowSystem, m_clock, m_desktop);
    m_conversionDetail =
        std::make_unique<ConversionDetailWindowController>(environment.windowSystem, m_desktop.screens);
    m_window = std::move(environment.window);

    QUORIN_REQUIRE_FIELD(parameters, preferences);
    const PanelDesktop desktop = m_desktop;
    const std::function<PanelPreferences()> preferences = m_preferences;
    const std::shared_ptr<Clock> clock = m_clock;
    // The cards load and decode their pictures where the model works.
    const PanelExecutors::Executor networkExecutor = environment.executors.network;
    const PanelExecutors::Executor generalExecutor = environment.executors.general;
    m_generalExecutor = generalExecutor;
    m_model = std::make_unique<PanelModel>(PanelModel::Parameters{
        .repository = parameters.repository,
        .interpret = parameters.interpret,
        .mapSnapshot = parameters.mapSnapshot,
        .imageConversion = parameters.imageConversion,
        .writeImagePayload = parameters.writeImagePayload,
        .loadImageConversionOptions = parameters.loadImageConversionOptions,
        .saveImageConversionOptions = parameters.saveImageConversionOptions,
        .performPaste = parameters.performPaste,
        .preparePaste = parameters.preparePaste,
        // The keyboard's state now, and the preference now.
        .isPlainTextModifierDown =
            [desktop, preferences] {
                const Qt::KeyboardModifiers held = desktop.keyboardModifiers();
                switch (preferences().plainTextModifier) {
                case PlainTextModifier::option:
                    return bool(held & Qt::AltModifier);
                case PlainTextModifier::shift:
                    return bool(held & Qt::ShiftModifier);
                }
                return false;
            },
        .preferences = preferences,
        .clock = clock,
        .now = [clock] { return clock->now(); },
        .recentLimit = recentLimit,
        .searchLimit = searchLimit,
        .debounce = searchDebounce,
        .observationDebounce = observationDebounce,
        .onClose = [] {},
        .executors = std::move(environment.executors),
    });

    const QPointer<PanelController> weak(this);
    m_model->onCloseHandler = [weak] {
        if (weak)
            weak->hide(true);
    };
    m_model->onCopyOnly = [weak](const CopyOnlyReason &reason) {
        if (weak)
            weak->m_hud->show(HUDMessage::from(reason));
    };
    m_hud->onNeedsAccessibility = [weak] {
        if (weak)
            weak->onNeedsAccessibility();
    };
    m_window->onBecomeKey = [weak] {
        if (!weak || !weak->m_isVisible)
            return;
        weak->m_becameKeyInShowing = true;
        // What was typed since the hot key, while the panel was on its way,
        // is the panel's now, in order.
        weak->m_hotkey.releaseHeldKeys(weak->m_window->nativeWindow());
    };
    m_window->onResignKey = [weak] {
        if (weak)
            weak->resignKey();
    };

    const ClipboardRepository repository = m_repository;
    const DragFileClient dragFile = parameters.dragFile;
    const auto dragFormats = parameters.dragFormats;
    PanelModel *const model = m_model.get();
    auto rootView = std::make_unique<PanelRootView>(PanelRootView::Inputs{
        .model = model,
        .cardLayout = parameters.cardLayout,
        .appIcon = parameters.appIcon.icon,
        .favicon = parameters.favicon.favicon,
        .linkImage = parameters.linkMetadata.image,
        // Only the thumbnail's row is read: the item's other bytes may be large.
        .thumbnail = [repository](const ID<ClipboardItem> &item) -> std::optional<QByteArray> {
            try {
                if (std::optional<ItemRepresentation> thumbnail =
                        repository.representation(item, QString(PasteboardTypeID::thumbnail)))
                    return thumbnail->data;
            } catch (const PersistenceError &error) {
                qCWarning(lcPanel).noquote()
                    << QStringLiteral("thumbnail unreadable: %1").arg(QString::fromUtf8(error.what()));
            }
            return std::nullopt;
        },
        .dragProvider = [repository, dragFile, dragFormats](const ClipboardItem &item) -> std::unique_ptr<QMimeData> {
            return makeCardDragItemProvider(item, representationsOrNone(repository, item.id()), dragFile.temporaryFile,
                                            dragFormats);
        },
        .onDragStarted =
            [weak, model](const ID<ClipboardItem> &item) {
                model->beginDraggingItem(item);
                if (weak)
                    weak->watchDragDeparture();
            },
        .onQuickLook =
            [weak](const ClipboardItem &item) {
                if (weak)
                    weak->quickLook(item);
            },
        .onShowInterpretationDetails =
            [weak](const ClipboardItem &item) {
                if (weak)
                    weak->showConversionDetails(item);
            },
        .onEditSnippet =
            [weak](const ClipboardItem &item) {
                if (weak)
                    weak->editSnippet(item);
            },
        .onInlineEditorChanged =
            [weak](bool open) {
                if (weak)
                    weak->m_isInlineEditorActive = open;
            },
        .clock = m_clock,
        .quickPasteModifier = [preferences] { return preferences().quickPasteModifier; },
        .network = networkExecutor,
        .decoding = generalExecutor,
    });
    m_rootView = rootView.get();
    m_window->setContent(std::move(rootView));

    startHotkeyListeners();
}

PanelController::~PanelController()
{
    m_hotkeySubscriptions.clear();
    m_dragDepartureTask.cancel();
    m_keyMonitor.reset();
}

int PanelController::nextAnimationToken(int token)
{
    return token == std::numeric_limits<int>::max() ? std::numeric_limits<int>::min() : token + 1;
}

void PanelController::toggle()
{
    if (m_isVisible)
        hide(true);
    else
        show();
}

void PanelController::show()
{
    show({});
}

void PanelController::show(Qt::KeyboardModifiers shortcutModifiers)
{
    if (m_isVisible)
        return;
    // The window the user came from, unless the panel or its details window
    // still holds the focus (shown again while it slides out): that keeps the
    // earlier one.
    if (!m_window->holdsFocus() && !m_detailsHeldFocus && !m_conversionDetail->holdsFocus())
        m_focus.remember();
    m_model->open();
    m_isVisible = true;
    m_isInlineEditorActive = false;
    m_animationToken = nextAnimationToken(m_animationToken);

    const ScreenGeometry::PanelFrames frames =
        ScreenGeometry::panelFrames(m_desktop.screens(), m_desktop.pointer(), m_panelHeight);
    qCInfo(lcPanel).noquote()
        << QStringLiteral("show: items=%1 end=%2").arg(m_model->visibleItems().size()).arg(frameText(frames.end));

    // Shown again during a slide-out: the slide-in starts where the window is.
    m_window->stopSlide();
    if (!m_window->isOnScreen())
        m_window->setFrame(frames.start);
    m_becameKeyInShowing = false;
    m_window->orderFrontAndMakeKey();
    // Typing searches on every show, whatever held the focus before.
    m_rootView->focusSearch();
    m_window->slide(frames.end, m_showDuration, EasingCurves::easeOut(), {});

    if (!m_keyMonitor)
        m_keyMonitor = std::make_unique<KeyMonitor>(this);
    m_shortcutModifiers = shortcutModifiers;
    filterByHeldModifiers();
    m_model->startObserving();

    if (onWillShow) {
        QTimer::singleShot(0, this, [willShow = onWillShow] { willShow(); });
    }
}

Qt::KeyboardModifiers PanelController::modifiersOf(AppShortcut shortcut) const
{
    // Read at each press: a shortcut changed in the settings counts at once.
    const std::optional<StoredShortcut> stored = m_hotkey.shortcut(rawKey(shortcut));
    return stored ? CarbonKeys::qtModifiers(stored->carbonModifiers) : Qt::KeyboardModifiers();
}

void PanelController::filterByHeldModifiers()
{
    const Qt::KeyboardModifiers held = m_desktop.keyboardModifiers();
    // Let go already (before the panel could see it): pressed again, it is
    // the user's.
    m_shortcutModifiers &= held;
    const Qt::KeyboardModifiers counted = held & ~m_shortcutModifiers;
    m_model->setSourceAppFilter(counted & Qt::AltModifier, counted & Qt::ShiftModifier);
}

void PanelController::hide(bool animated)
{
    if (!m_isVisible)
        return;
    qCInfo(lcPanel).noquote()
        << QStringLiteral("hide animated=%1").arg(animated ? QStringLiteral("true") : QStringLiteral("false"));
    endDrag();
    m_isVisible = false;
    // Hidden before it could take them: the keys typed after the hot key go.
    m_hotkey.releaseHeldKeys(nullptr);
    m_isConversionDetailActive = false;
    // Whether the details hold the focus is known only until they close.
    m_detailsHeldFocus = m_conversionDetail->holdsFocus();
    m_conversionDetail->close();
    m_isInlineEditorActive = false;
    m_animationToken = nextAnimationToken(m_animationToken);
    removeKeyMonitor();
    m_model->stopObserving();
    m_model->teardown();

    m_window->stopSlide();
    if (animated && m_window->isOnScreen()) {
        const int token = m_animationToken;
        const QPointer<PanelController> weak(this);
        m_window->slide(ScreenGeometry::panelSlideOutFrame(m_window->frame()), m_hideDuration, EasingCurves::easeIn(),
                        [weak, token] {
                            if (weak && weak->m_animationToken == token)
                                weak->orderOut();
                        });
    } else {
        orderOut();
    }
}

void PanelController::orderOut()
{
    // Gone while it (or its details window) held the focus: the focus goes
    // back to the window the user came from. Not after the user clicked into
    // another window.
    const bool heldFocus = m_window->holdsFocus() || std::exchange(m_detailsHeldFocus, false);
    m_window->orderOut();
    if (heldFocus)
        m_focus.giveBack();
}

void PanelController::resignKey()
{
    // A loss reported late, for an earlier showing, is no resignation.
    if (!std::exchange(m_becameKeyInShowing, false))
        return;
    if (m_isConversionDetailActive || m_isDraggingItem)
        return;
    hide(true);
}

void PanelController::endDrag()
{
    m_dragDepartureTask.cancel();
    m_isDraggingItem = false;
    m_model->endDraggingItem();
}

void PanelController::removeKeyMonitor()
{
    if (m_keyMonitor) {
        // Escape reaches here from inside the monitor's own filter: it stops
        // filtering now and goes once that call has returned.
        QCoreApplication::instance()->removeEventFilter(m_keyMonitor.get());
        m_keyMonitor.release()->deleteLater();
    }
    m_shortcutModifiers = {};
    m_model->setSourceAppFilter(false, false);
}

bool PanelController::handlePanelEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ContextMenu)
        return false;
    // A key reaches its window first, then the window's widgets: take it
    // there, once.
    if (!qobject_cast<QWindow *>(watched))
        return false;
    if (type == QEvent::ContextMenu)
        return takesKeyboardContextMenu(static_cast<const QContextMenuEvent &>(*event));
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (isModifierKey(key.key())) {
        const auto [alt, shift] = altAndShiftAfter(key);
        m_shortcutModifiers = stillFromShortcut(m_shortcutModifiers, key, alt, shift);
        if (!m_isInlineEditorActive && m_window->isKeyWindow()) {
            m_model->setSourceAppFilter(alt && !(m_shortcutModifiers & Qt::AltModifier),
                                        shift && !(m_shortcutModifiers & Qt::ShiftModifier));
        }
        return false;
    }
    return type == QEvent::KeyPress && handleKeyDown(key);
}

bool PanelController::handleKeyDown(const QKeyEvent &event)
{
    if (m_isInlineEditorActive || !m_window->isKeyWindow())
        return false;
    if (event.modifiers() == Qt::ControlModifier && event.key() == Qt::Key_Comma) {
        onOpenSettings();
        return true;
    }
    if (event.modifiers() == Qt::ControlModifier && event.key() == Qt::Key_Q) {
        onQuit();
        return true;
    }
    const KeyIntent intent = intentOf(event);
    using Kind = KeyIntent::Kind;
    switch (intent.kind) {
    case Kind::quickPaste:
        m_model->selectByNumber(intent.index, intent.plainText);
        return true;
    case Kind::selectFocused:
        m_model->selectFocused(intent.plainText);
        return true;
    case Kind::moveFocus:
        m_model->moveFocus(intent.step);
        return true;
    case Kind::moveInterpretationFocus:
        return m_model->moveInterpretationValueFocus(intent.step);
    case Kind::dismiss:
        hide(true);
        return true;
    case Kind::copyFocusedInterpretation:
        return m_model->copyFocusedInterpretationValue();
    case Kind::previewFocused:
        // While a search is typed a space belongs to it ("type:image report").
        if (!m_model->searchText().isEmpty())
            return false;
        previewFocused();
        return true;
    case Kind::openFocusedMenu:
        // Never the search field's own menu.
        m_rootView->openFocusedCardMenu();
        return true;
    case Kind::nextTab:
        m_model->nextTab();
        return true;
    case Kind::previousTab:
        m_model->previousTab();
        return true;
    case Kind::passthrough:
        return false;
    }
    return false;
}

bool PanelController::takesKeyboardContextMenu(const QContextMenuEvent &event) const
{
    // X11 sends the Menu key as a context-menu event too, just before the key
    // itself. Where the key opens the focused card's menu, that event goes no
    // further: the focused widget (the search field) would open its own menu
    // over the card's. A right-click still opens the field's menu.
    if (event.reason() != QContextMenuEvent::Keyboard || m_isInlineEditorActive || !m_window->isKeyWindow())
        return false;
    const QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, event.modifiers());
    return intentOf(menuKey).kind == KeyIntent::Kind::openFocusedMenu;
}

KeyIntent PanelController::intentOf(const QKeyEvent &event) const
{
    const PanelPreferences preferences = m_preferences();
    return resolveKeyIntent(PanelKeyEvent::from(event, m_digitOfKey), preferences.quickPasteModifier,
                            preferences.plainTextModifier);
}

void PanelController::previewFocused()
{
    const std::optional<ClipboardItem> item = m_model->focusedItem();
    if (!item)
        return;
    if (m_model->interpretation(item->id()))
        showConversionDetails(*item);
    else
        quickLook(*item);
}

void PanelController::quickLook(const ClipboardItem &item)
{
    // The representations may be many (a list of a million files) and large:
    // they are read, and cut to what a preview reads, off the GUI thread.
    const ClipboardRepository repository = m_repository;
    // What the read took of a long list is given back to the system there.
    const QFuture<QList<RawRepresentation>> reading = runOn(m_generalExecutor, [repository, id = item.id()] {
        QList<ItemRepresentation> stored = representationsOrNone(repository, id);
        const bool many = stored.size() >= manyFreedBlocks;
        QList<RawRepresentation> representations;
        representations.reserve(stored.size());
        for (ItemRepresentation &representation : stored)
            representations << RawRepresentation{representation.uti, std::move(representation.data)};
        stored.clear();
        representations = QuickLookPreviewRequest::previewed(std::move(representations));
        if (many)
            returnFreedMemory();
        return representations;
    });
    const quint64 ticket = ++m_quickLookTicket;
    const QPointer<PanelController> weak(this);
    continueOn(this, reading, [weak, item, ticket](const QFuture<QList<RawRepresentation>> &read) {
        // Only the last preview asked for shows.
        if (!weak || ticket != weak->m_quickLookTicket)
            return;
        std::optional<QList<RawRepresentation>> representations = finishedResult(read);
        if (!representations)
            return;
        const QuickLookPreviewRequest request{
            .itemID = item.id(),
            .kind = item.kind,
            .title = item.title,
            .name = item.name,
            .textContent = item.textContent,
            .representations = std::move(*representations),
        };
        try {
            weak->m_quickLook.preview(request);
        } catch (const QuickLookError &error) {
            qCWarning(lcPanel).noquote() << QStringLiteral("quick look failed: QuickLookError.%1").arg(error.message());
        }
    });
}

void PanelController::showConversionDetails(const ClipboardItem &item)
{
    const std::optional<Interpretation> interpretation = m_model->interpretation(item.id());
    if (!interpretation)
        return;
    m_isConversionDetailActive = true;
    const std::optional<QByteArray> snapshot = m_model->mapSnapshot(item.id());
    const std::optional<ScreenArea> screen = m_desktop.screens().screenIntersecting(m_window->frame());
    const ConversionDetailPresentation presentation = ConversionDetailPresentation::make(item, *interpretation);

    ConversionDetailModel &details = m_conversionDetail->detailModel();
    details.setPresentation(presentation);
    details.setMapSnapshot(snapshot);
    details.setSelectedValueIndex(presentation.values.isEmpty() ? std::nullopt : std::optional<qsizetype>(0));
    const QPointer<PanelController> weak(this);
    details.copyOriginalAction = [weak, item] {
        if (weak)
            weak->m_model->copyOriginal(item);
    };
    details.pasteOriginalAction = [weak, item] {
        if (weak)
            weak->m_model->select(item);
    };
    details.copyValueAction = [weak, item](const InterpretationValue &value) {
        if (weak)
            weak->m_model->copyInterpretationValue(value, item);
    };
    details.pasteValueAction = [weak, item](const InterpretationValue &value) {
        if (weak)
            weak->m_model->pasteInterpretationValue(value, item);
    };
    m_conversionDetail->closeHandler = [weak] {
        if (!weak)
            return;
        weak->m_isConversionDetailActive = false;
        if (weak->m_isVisible) {
            weak->m_window->makeKey();
            weak->m_rootView->focusSearch();
        }
    };
    m_conversionDetail->setTitle(presentation.title);
    m_conversionDetail->center(screen);
    m_conversionDetail->showWindow(m_window->nativeWindow());
}

void PanelController::editSnippet(const ClipboardItem &item)
{
    // The item's `textContent` is cut at a byte limit; its plain-text
    // representation holds the whole text. A text that comes that close is
    // read whole, so that saving it cannot drop what lies past the cut.
    ClipboardItem edited = item;
    if (item.textContent && mayHaveBeenCut(*item.textContent)) {
        try {
            const std::optional<ItemRepresentation> whole =
                m_repository.representation(item.id(), PasteboardTypeID::plainText);
            if (std::optional<QString> text = whole ? decodeUtf8Strict(whole->data) : std::nullopt)
                edited.textContent = std::move(text);
        } catch (const PersistenceError &error) {
            qCWarning(lcPanel).noquote()
                << QStringLiteral("edit snippet failed: %1").arg(QString::fromUtf8(error.what()));
            return;
        }
    }

    m_isInlineEditorActive = true;
    const QPointer<PanelController> weak(this);
    m_snippetEditor.present(
        edited,
        [weak](const ClipboardItem &editedItem, const QString &text) {
            return weak ? weak->m_model->updateItemText(editedItem, text) : QtFuture::makeReadyFuture(false);
        },
        [weak] {
            if (weak)
                weak->m_isInlineEditorActive = false;
        });
}

void PanelController::startHotkeyListeners()
{
    const QPointer<PanelController> weak(this);
    std::vector<Subscription> subscriptions;
    for (const AppShortcut shortcut : allAppShortcuts) {
        // A press that shows the panel keeps the keys typed after it for the
        // panel, until it can take them.
        m_hotkey.holdKeysAfter(shortcut, [weak] { return weak && !weak->m_isVisible; });
        subscriptions.push_back(m_hotkey.events(shortcut, [weak, shortcut] {
            if (!weak)
                return;
            const Qt::KeyboardModifiers modifiers = weak->modifiersOf(shortcut);
            if (shortcut == AppShortcut::activatePanel) {
                if (weak->m_isVisible)
                    weak->hide(true);
                else
                    weak->show(modifiers);
                return;
            }
            if (!weak->m_isVisible) {
                weak->show(modifiers);
            } else {
                // Pressed over the shown panel: the panel saw the shortcut's
                // modifiers go down as the user's and may have filtered.
                weak->m_shortcutModifiers |= modifiers;
                if (!weak->m_isInlineEditorActive && weak->m_window->isKeyWindow())
                    weak->filterByHeldModifiers();
            }
            if (shortcut == AppShortcut::nextPinboard)
                weak->m_model->nextTab();
            else
                weak->m_model->previousTab();
        }));
    }
    m_hotkeySubscriptions = std::move(subscriptions);
}

void PanelController::watchDragDeparture()
{
    m_dragDepartureTask.cancel();
    m_isDraggingItem = true;
    const QPointer<PanelController> weak(this);
    // The first look comes from the event loop, after the drag has begun.
    m_dragDepartureTask = m_clock->schedule(0ms, [weak] {
        if (weak)
            weak->dragDeparturePass();
    });
}

void PanelController::dragDeparturePass()
{
    if (!m_isVisible)
        return;
    if (!m_pointerState.isLeftButtonDown()) {
        endDrag();
        return;
    }
    const QRectF zone = m_window->frame().adjusted(-dragZoneMargin, -dragZoneMargin, dragZoneMargin, dragZoneMargin);
    if (holds(zone, m_desktop.pointer())) {
        const QPointer<PanelController> weak(this);
        m_dragDepartureTask = m_clock->schedule(dragPassInterval, [weak] {
            if (weak)
                weak->dragDeparturePass();
        });
        return;
    }
    endDrag();
    hide(false);
}

} // namespace quorin
