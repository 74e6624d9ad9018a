#include "PanelControllerFixture.h"

#include "Clients/CarbonKeys.h"

#include <array>

namespace quorin::testing {
namespace {

TEST_F(PanelControllerTest, ShowSlidesTheLoadedPanelUpAfterRememberingTheUsersWindow)
{
    storeText(QStringLiteral("alpha"));
    storeText(QStringLiteral("bravo"));
    int willShow = 0;
    controller().onWillShow = [&] { ++willShow; };
    takeLog();

    controller().show();
    EXPECT_EQ(takeLog(), (QStringList{"remember", "setFrame", "orderFrontAndMakeKey", "slide"}));
    EXPECT_TRUE(controller().isVisible());
    EXPECT_EQ(texts(panelModel().visibleItems()), (QStringList{"bravo", "alpha"}));
    // On the bottom of the usable area, as wide as it; from one panel height
    // lower, in 0.18 s.
    EXPECT_EQ(window().slides.back().target, QRectF(0, 400, 1280, 360));
    EXPECT_EQ(window().slides.back().duration, std::chrono::milliseconds(180));
    EXPECT_FALSE(window().slides.back().completion);
    EXPECT_TRUE(controller().hasKeyMonitor());
    // Queued, not awaited.
    EXPECT_EQ(willShow, 0);
    deliver();
    EXPECT_EQ(willShow, 1);
}

TEST_F(PanelControllerTest, ExpandedCardsMakeTheFramesTaller)
{
    cardLayout = PanelCardLayout::expanded;
    controller().show();
    EXPECT_EQ(window().slides.back().target, QRectF(0, 380, 1280, 380));
    EXPECT_EQ(window().currentFrame, QRectF(0, 760, 1280, 380)) << "the start frame";
}

TEST_F(PanelControllerTest, AShowDuringTheSlideOutKeepsThePanelAndTheWindowRemembered)
{
    showFocused();
    controller().toggle();
    ASSERT_FALSE(controller().isVisible());
    ASSERT_TRUE(window().sliding);
    EXPECT_EQ(window().slides.back().duration, std::chrono::milliseconds(140));
    EXPECT_EQ(window().slides.back().target, QRectF(0, 760, 1280, 360));
    const std::function<void()> slideOut = window().slides.back().completion;
    window().currentFrame = QRectF(0, 500, 1280, 360); // part of the way down
    takeLog();

    controller().toggle();
    EXPECT_TRUE(controller().isVisible());
    // The panel still has the focus: it is not remembered in place of the
    // user's window; the slide-in starts where the window is.
    EXPECT_EQ(takeLog(), (QStringList{"orderFrontAndMakeKey", "slide"}));
    slideOut(); // the interrupted slide-out reaches its end late
    EXPECT_TRUE(window().onScreen);
    EXPECT_FALSE(log->contains(QStringLiteral("orderOut")));
}

TEST_F(PanelControllerTest, HidingAtOnceOrdersOutEvenDuringTheSlideIn)
{
    controller().show();
    window().gainFocus();
    ASSERT_TRUE(window().sliding);
    takeLog();
    controller().hide(false);
    EXPECT_FALSE(window().sliding);
    EXPECT_FALSE(window().onScreen);
    // It held the focus: the focus goes back.
    EXPECT_EQ(takeLog(), (QStringList{"orderOut", "giveBack"}));
}

TEST_F(PanelControllerTest, TheFocusGoesBackOnlyWhenThePanelStillHeldIt)
{
    showFocused();
    controller().hide(true);
    takeLog();
    window().finishSlide();
    EXPECT_EQ(takeLog(), (QStringList{"orderOut", "giveBack"}));

    // The user clicks into another window: the panel resigns and slides out,
    // and nothing is given back.
    showFocused();
    window().loseFocus();
    EXPECT_FALSE(controller().isVisible());
    takeLog();
    window().finishSlide();
    EXPECT_EQ(takeLog(), (QStringList{"orderOut"}));
}

TEST_F(PanelControllerTest, OneKeyMonitorWhileShownAndNoneAfter)
{
    showFocused();
    controller().hide(false);
    controller().show();
    controller().show();
    window().gainFocus();
    EXPECT_TRUE(controller().hasKeyMonitor());
    storeText(QStringLiteral("item"));
    // One monitor: a key is handled once (a second monitor would see the
    // key passed on by the first and move again).
    EXPECT_TRUE(press(Qt::Key_Right));
    controller().hide(false);
    EXPECT_FALSE(controller().hasKeyMonitor());
    window().hasFocus = true;
    EXPECT_FALSE(press(Qt::Key_Escape)) << "no monitor: the key reaches the window";
}

TEST_F(PanelControllerTest, ShowAndHideLogOnceAndOnlyRealCallsMoveTheToken)
{
    storeText(QStringLiteral("one"));
    LogCapture capture(lcPanel());
    controller();
    const int start = controller().animationToken();
    controller().show();
    controller().show();
    controller().hide(true);
    controller().hide(true);
    controller().hide(false);
    EXPECT_EQ(capture.messages(), (QStringList{"show: items=1 end={{0, 400}, {1280, 360}}", "hide animated=true"}));
    EXPECT_EQ(controller().animationToken(), start + 2);
    EXPECT_EQ(PanelController::nextAnimationToken(std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
}

TEST_F(PanelControllerTest, ALateFocusLossFromAnEarlierShowingDoesNotHide)
{
    showFocused();
    controller().hide(false);
    controller().show();
    // The loss of the first showing arrives now, before the window gains the
    // focus again.
    window().loseFocus();
    EXPECT_TRUE(controller().isVisible());
    // A loss after it became active in this showing hides, once.
    window().gainFocus();
    window().loseFocus();
    EXPECT_FALSE(controller().isVisible());
}

TEST_F(PanelControllerTest, ResigningHidesUnlessConversionDetailsAreOpenOrACardIsDragged)
{
    const ClipboardItem colour = storeText(QStringLiteral("orange, please"));
    interpretations[QStringLiteral("orange, please")] = colourReading();
    const struct {
        bool details;
        bool dragging;
        bool hides;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "details " << c.details << ", dragging " << c.dragging);
        showFocused();
        if (c.details) {
            panelModel().loadInterpretation(colour);
            general.runAll();
            controller().rootView().inputs().onShowInterpretationDetails(colour);
            ASSERT_TRUE(controller().isConversionDetailActive());
        }
        if (c.dragging) {
            leftButtonDown = true;
            controller().rootView().inputs().onDragStarted(colour.id());
            ASSERT_TRUE(controller().isDraggingItem());
        }
        window().loseFocus();
        EXPECT_EQ(controller().isVisible(), !c.hides);
        controller().hide(false);
        EXPECT_FALSE(controller().isConversionDetailActive());
        EXPECT_FALSE(controller().isDraggingItem());
        leftButtonDown = false;
        deliver();
    }
}

TEST_F(PanelControllerTest, TheSourceFilterFollowsAltFromTheShowOnAndHidingClearsIt)
{
    storeText(QStringLiteral("from the editor"), QStringLiteral("org.kde.kate"));
    storeText(QStringLiteral("from the browser"), QStringLiteral("firefox"));
    storeText(QStringLiteral("also from the editor"), QStringLiteral("org.kde.kate"));

    // Shown with Alt held: filtered to the focused card's application.
    heldModifiers = Qt::AltModifier;
    showFocused();
    EXPECT_EQ(texts(panelModel().visibleItems()), (QStringList{"also from the editor", "from the editor"}));
    release(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(panelModel().visibleItems().size(), 3);
    controller().hide(false);
    EXPECT_FALSE(panelModel().sourceFilter());

    // Shown by the shortcut with Super and Shift still down: unfiltered, and
    // letting them go changes nothing.
    heldModifiers = Qt::MetaModifier | Qt::ShiftModifier;
    showFocused();
    EXPECT_EQ(panelModel().visibleItems().size(), 3);
    release(Qt::Key_Shift, Qt::MetaModifier | Qt::ShiftModifier);
    release(Qt::Key_Super_L, Qt::MetaModifier);
    EXPECT_EQ(panelModel().visibleItems().size(), 3);
    EXPECT_FALSE(panelModel().sourceFilter());

    // Alt goes down while shown; with Shift the filter is inverted.
    EXPECT_FALSE(press(Qt::Key_Shift));
    EXPECT_FALSE(press(Qt::Key_Alt, Qt::ShiftModifier)) << "modifier keys pass on";
    EXPECT_EQ(texts(panelModel().visibleItems()), (QStringList{"from the browser"}));

    // Not while an editor is open, nor when the panel is not the focus window.
    release(Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier);
    release(Qt::Key_Shift, Qt::ShiftModifier);
    controller().rootView().inputs().onInlineEditorChanged(true);
    press(Qt::Key_Alt);
    EXPECT_EQ(panelModel().visibleItems().size(), 3);
    controller().rootView().inputs().onInlineEditorChanged(false);
    window().popupOpen = true;
    press(Qt::Key_Alt);
    EXPECT_EQ(panelModel().visibleItems().size(), 3);
}

// What the strip is narrowed to.
enum class Narrowed { no, toTheApp, toTheOthers };

std::ostream &operator<<(std::ostream &stream, Narrowed narrowed)
{
    constexpr std::array names{"no", "toTheApp", "toTheOthers"};
    return stream << names.at(std::size_t(narrowed));
}

// A modifier key going down or up while the panel has the focus, and how the
// strip is narrowed after it. The event's modifiers are those held before it,
// as the window system reports them.
struct ModifierStep {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers before;
    Narrowed after;
};

TEST_F(PanelControllerTest, AShortcutsOwnModifiersNeverNarrowTheStripWhateverTheOrderTheyAreLetGo)
{
    using enum Narrowed;
    constexpr auto alt = Qt::AltModifier;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto super = Qt::MetaModifier;
    constexpr auto down = QEvent::KeyPress;
    constexpr auto up = QEvent::KeyRelease;
    constexpr int keyV = 9;
    storeText(QStringLiteral("from the editor"), QStringLiteral("org.kde.kate"));
    storeText(QStringLiteral("from the browser"), QStringLiteral("firefox"));
    storeText(QStringLiteral("also from the editor"), QStringLiteral("org.kde.kate"));

    struct Case {
        const char *name;
        // The panel shortcut as stored now; nothing: shown from the tray.
        std::optional<int> carbonModifiers;
        // Held when the show reads the keyboard.
        Qt::KeyboardModifiers held;
        Narrowed atShow;
        std::vector<ModifierStep> steps;
    };
    const int altShift = CarbonKeys::optionMask | CarbonKeys::shiftMask;
    const int superShift = CarbonKeys::controlMask | CarbonKeys::shiftMask;
    // One controller for all: the stored shortcut changes between cases as
    // in the settings while Quorin runs.
    const std::vector<Case> cases{
        {"Alt+Shift+V, Alt let go first; Alt pressed again narrows",
         altShift,
         alt | shift,
         no,
         {{up, Qt::Key_Alt, alt | shift, no}, {up, Qt::Key_Shift, shift, no}, {down, Qt::Key_Alt, {}, toTheApp}}},
        {"Alt+Shift+V, Shift let go first",
         altShift,
         alt | shift,
         no,
         {{up, Qt::Key_Shift, alt | shift, no},
          {up, Qt::Key_Alt, alt, no},
          {down, Qt::Key_Shift, {}, no},
          {down, Qt::Key_Alt, shift, toTheOthers}}},
        {"Alt+Shift+V, Alt let go before the show read the keyboard",
         altShift,
         shift,
         no,
         {{up, Qt::Key_Shift, shift, no}, {down, Qt::Key_Alt, {}, toTheApp}}},
        {"Alt+V, Alt let go after the show read it but before the panel had the focus",
         CarbonKeys::optionMask,
         alt,
         no,
         {{down, Qt::Key_Alt, {}, toTheApp}, {up, Qt::Key_Alt, alt, no}}},
        {"Alt+V, Alt's release unseen, Shift's press tells it is up",
         CarbonKeys::optionMask,
         alt,
         no,
         {{down, Qt::Key_Shift, {}, no}, {down, Qt::Key_Alt, shift, toTheOthers}}},
        {"Super+Shift+V, Alt pressed while the shortcut's Shift is held",
         superShift,
         super | shift,
         no,
         {{down, Qt::Key_Alt, super | shift, toTheApp},
          {up, Qt::Key_Shift, super | shift | alt, toTheApp},
          {down, Qt::Key_Shift, super | alt, toTheOthers},
          {up, Qt::Key_Alt, super | shift | alt, no}}},
        {"Super+Shift+V, Alt already held at the show",
         superShift,
         super | shift | alt,
         toTheApp,
         {{up, Qt::Key_Shift, super | shift | alt, toTheApp}, {up, Qt::Key_Alt, super | alt, no}}},
        {"the tray with Alt and Shift held",
         std::nullopt,
         alt | shift,
         toTheOthers,
         {{up, Qt::Key_Shift, alt | shift, toTheApp}}},
    };

    controller();
    const auto narrowed = [this] {
        const std::optional<SourceFilter> &filter = panelModel().sourceFilter();
        return !filter ? no : filter->inverted ? toTheOthers : toTheApp;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heldModifiers = c.held;
        if (c.carbonModifiers) {
            storedShortcuts[rawKey(AppShortcut::activatePanel)] = StoredShortcut{keyV, *c.carbonModifiers};
            pressShortcut(AppShortcut::activatePanel);
        } else {
            controller().show();
        }
        window().gainFocus();
        EXPECT_EQ(narrowed(), c.atShow);
        for (const ModifierStep &step : c.steps) {
            QKeyEvent event(step.type, step.key, step.before);
            QCoreApplication::sendEvent(&keyTarget, &event);
            EXPECT_EQ(narrowed(), step.after) << (step.type == down ? "down " : "up ") << step.key;
        }
        controller().hide(false);
        EXPECT_EQ(narrowed(), no);
    }
}

TEST_F(PanelControllerTest, ATabShortcutPressedOverThePanelTakesBackTheNarrowingItsModifiersMade)
{
    storeText(QStringLiteral("from the editor"), QStringLiteral("org.kde.kate"));
    storeText(QStringLiteral("from the browser"), QStringLiteral("firefox"));
    storedShortcuts[rawKey(AppShortcut::nextPinboard)] =
        StoredShortcut{30, CarbonKeys::optionMask | CarbonKeys::shiftMask};
    showFocused();

    // Alt and Shift of Alt+Shift+] reach the panel before the shortcut does.
    press(Qt::Key_Alt);
    heldModifiers = Qt::AltModifier | Qt::ShiftModifier;
    press(Qt::Key_Shift, Qt::AltModifier);
    ASSERT_TRUE(panelModel().sourceFilter());
    pressShortcut(AppShortcut::nextPinboard);
    EXPECT_FALSE(panelModel().sourceFilter());
    // Let go in either order: still the whole strip.
    release(Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(panelModel().sourceFilter());
    release(Qt::Key_Alt, Qt::AltModifier);
    heldModifiers = {};
    EXPECT_FALSE(panelModel().sourceFilter());
}

TEST_F(PanelControllerTest, ShortcutsToggleAndSwitchTabs)
{
    storeText(QStringLiteral("pinned"));
    const Pinboard board = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
    controller();
    EXPECT_EQ(shortcutOrder, (QStringList{"activatePanel", "nextPinboard", "previousPinboard"}));

    pressShortcut(AppShortcut::activatePanel);
    EXPECT_TRUE(controller().isVisible());
    pressShortcut(AppShortcut::activatePanel);
    EXPECT_FALSE(controller().isVisible());

    // Next while hidden: shows, then moves on a tab; again: only the tab.
    pressShortcut(AppShortcut::nextPinboard);
    EXPECT_TRUE(controller().isVisible());
    EXPECT_EQ(panelModel().selectedTab(), PanelTab::pinboard(board.id()));
    const int token = controller().animationToken();
    pressShortcut(AppShortcut::nextPinboard);
    EXPECT_EQ(panelModel().selectedTab(), PanelTab::history());
    EXPECT_EQ(controller().animationToken(), token);
    controller().hide(false);
    pressShortcut(AppShortcut::previousPinboard);
    EXPECT_TRUE(controller().isVisible());
    EXPECT_EQ(panelModel().selectedTab(), PanelTab::pinboard(board.id()));

    // The subscriptions end with the controller.
    destroyController();
    EXPECT_TRUE(hotkeys.empty());
}

// A shortcut's press that shows the panel holds the keys typed after it; the
// panel takes them once it has the focus, and they go when it hides first.
// A press over the shown panel holds nothing: the panel has the keys.
TEST_F(PanelControllerTest, TheKeysTypedAfterAShortcutAreThePanelsOnceItHasTheFocus)
{
    storeText(QStringLiteral("alpha"));
    QWindow native;
    controller();
    window().native = &native;
    for (const AppShortcut shortcut : allAppShortcuts) {
        ASSERT_TRUE(keyHolds.contains(shortcut));
        EXPECT_TRUE(keyHolds.at(shortcut)()) << "hidden";
    }
    pressShortcut(AppShortcut::activatePanel);
    EXPECT_FALSE(keyHolds.at(AppShortcut::activatePanel)()) << "shown";
    EXPECT_TRUE(heldKeysReleasedTo.empty());
    window().gainFocus();
    EXPECT_EQ(heldKeysReleasedTo, std::vector<QObject *>{&native});

    controller().hide(false);
    pressShortcut(AppShortcut::nextPinboard);
    heldKeysReleasedTo.clear();
    controller().hide(false);
    EXPECT_EQ(heldKeysReleasedTo, std::vector<QObject *>{nullptr}) << "hidden before it had the focus";
}

TEST_F(PanelControllerTest, ADraggedCardHidesThePanelOnceItLeavesTheZoneAroundIt)
{
    const ClipboardItem item = storeText(QStringLiteral("dragged"));
    showFocused();
    leftButtonDown = true;
    pointer = QPointF(100, 500);
    controller().rootView().inputs().onDragStarted(item.id());
    EXPECT_EQ(panelModel().currentDraggedItemID(), item.id());
    EXPECT_TRUE(controller().isDraggingItem());

    // Within 24 of the panel's frame (0, 400, 1280 × 360): it stays, looked
    // at every 16 ms.
    clock->runDue();
    pointer = QPointF(100, 377);
    clock->advance(std::chrono::milliseconds(16));
    EXPECT_TRUE(controller().isVisible());
    EXPECT_EQ(clock->pendingTimers() > 0, true);
    pointer = QPointF(100, 375);
    clock->advance(std::chrono::milliseconds(15));
    EXPECT_TRUE(controller().isVisible()) << "not looked at again before 16 ms";
    takeLog();
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(controller().isVisible());
    EXPECT_EQ(takeLog(), (QStringList{"orderOut", "giveBack"})) << "at once, without a slide";
    EXPECT_FALSE(controller().isDraggingItem());
    EXPECT_FALSE(panelModel().currentDraggedItemID());

    // Released inside: the drag ends and the panel stays.
    showFocused();
    controller().rootView().inputs().onDragStarted(item.id());
    pointer = QPointF(600, 600);
    clock->runDue();
    leftButtonDown = false;
    clock->advance(std::chrono::milliseconds(16));
    EXPECT_TRUE(controller().isVisible());
    EXPECT_FALSE(controller().isDraggingItem());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(PanelControllerTest, ACopyOnlyPickShowsTheNoticeAndAFailedOneOnlyHides)
{
    storeText(QStringLiteral("alpha"));
    storeText(QStringLiteral("bravo"));
    const struct {
        const char *what;
        PasteOutcome outcome;
        bool notice;
    } cases[] = {
        {"pasted", PasteOutcome::pasted(), false},
        {"copy only", PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()), true},
        {"failed", PasteOutcome::failed(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pasteOutcome = c.outcome;
        showFocused();
        EXPECT_TRUE(press(Qt::Key_2, Qt::ControlModifier));
        EXPECT_EQ(pasteRequests.back().itemID, panelModel().visibleItems().at(1).id());
        EXPECT_FALSE(controller().isVisible()) << "every pick hides the panel";
        EXPECT_TRUE(window().sliding) << "with a slide";
        EXPECT_EQ(controller().hud().isShown(), c.notice);
        controller().hud().dismiss();
        window().finishSlide();
    }
}

} // namespace
} // namespace quorin::testing
