/*
 * Tests the conversion-details window through the panel controller fixture. The checks cover: one
 * window object reused for every show, every way of closing running the close handler exactly
 * once, the panel's hide closing the details and handing the focus back only when the details held
 * it, the details never being recorded as the window to return to, the window's key bindings
 * running before the focused button and the selected text, and the placement arithmetic. Each
 * fixture test stores two clips with canned readings, loads both readings, then opens the details
 * through the root view's input callback. Platform calls such as makeKey, orderOut, giveBack and
 * remember are read with takeLog, which tests drain just before the step they check.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailWindow.h"
#include "PanelFeature/ConversionDetail/ConversionDetailRow.h"
#include "PanelFeature/ConversionDetail/ConversionDetailView.h"
#include "PanelFeature/ConversionDetail/ConversionDetailWindowController.h"

#include "PanelFeature/Controller/PanelControllerFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace quorin::testing {
namespace {

// A coordinates reading with a single value, so its details page has exactly one row; showing it
// after the colour reading proves the rows are rebuilt, not kept.
Interpretation coordinatesReading()
{
    return Interpretation{.sourceFormat = QStringLiteral("coords"),
                          .confidence = 1,
                          .headline = QStringLiteral("52.52, 13.405"),
                          .kind = InterpretationKind::map(52.52, 13.405),
                          .values = {{QStringLiteral("Decimal"), QStringLiteral("52.520000, 13.405000")}},
                          .notice = std::nullopt};
}

// The panel controller with a strip of a colour reading and coordinates.
class ConversionDetailWindowTest : public PanelControllerTest {
protected:
    // The readings are registered by text before loadInterpretation is called for each item, and
    // both executors are drained afterwards, so the readings are meant to be in the model before
    // any test opens the details.
    void SetUp() override
    {
        coordinatesItem = storeText(QStringLiteral("somewhere, please"));
        colourItem = storeText(QStringLiteral("orange, please"));
        interpretations[QStringLiteral("orange, please")] = colourReading();
        interpretations[QStringLiteral("somewhere, please")] = coordinatesReading();
        showFocused();
        panelModel().loadInterpretation(*colourItem);
        panelModel().loadInterpretation(*coordinatesItem);
        general.runAll();
        network.runAll();
    }

    // Shorthand for the controller's details part; every test reaches the window, its model and
    // its view through it.
    ConversionDetailWindowController &details() { return controller().conversionDetail(); }
    // Shows the details, which take the focus from the panel.
    void showDetails(const ClipboardItem &item)
    {
        // Opens the details by the same callback the root view's inputs expose, so the
        // controller's own routing from that callback is part of what is tested.
        controller().rootView().inputs().onShowInterpretationDetails(item);
        // The panel window only gives up the focus if it has it; then the details are marked
        // focused and queued events delivered, so the controller has reacted before the caller
        // checks anything.
        if (window().hasFocus)
            window().loseFocus();
        detailsFocus(true);
        deliver();
    }

    // Optional because the items exist only once SetUp has stored them; tests dereference them
    // freely after that.
    std::optional<ClipboardItem> colourItem;
    std::optional<ClipboardItem> coordinatesItem;
};

// The fixed attributes are checked before any show, so they come from the window's construction;
// WA_DeleteOnClose being off is what lets the same object, and this reference, outlive a close.
TEST_F(ConversionDetailWindowTest, TheWindowIsMadeOnceAndReusedForEveryShow)
{
    ConversionDetailWindow &window = details().window();
    EXPECT_EQ(window.objectName(), QStringLiteral("org.quorin.Quorin.conversionDetail"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Conversion Details"));
    EXPECT_EQ(window.size(), QSize(560, 700));
    EXPECT_EQ(window.minimumSize(), QSize(480, 472));
    EXPECT_TRUE(window.windowFlags() & Qt::Tool);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));

    showDetails(*colourItem);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Color Details"));
    // Moving the selection off the first value makes the later check meaningful: a second show has
    // to reset it to index 0.
    details().detailModel().setSelectedValueIndex(1);

    // A second show while open: the same window, retitled, refilled, at the
    // first value again.
    showDetails(*coordinatesItem);
    EXPECT_EQ(&details().window(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Coordinates Details"));
    EXPECT_EQ(details().detailModel().presentation()->headline, QStringLiteral("52.52, 13.405"));
    EXPECT_EQ(details().detailModel().selectedValueIndex(), 0);
    // One row, matching the coordinates reading's single Decimal value.
    EXPECT_EQ(details().view().rows().size(), 1);
}

// Each way runs on the same reused window: every pass reopens the details, wraps the handler,
// closes one way and then closes again to show the second close is ignored.
TEST_F(ConversionDetailWindowTest, EveryWayOutRunsTheCloseHandlerOnce)
{
    const struct {
        const char *what;
        std::function<void(ConversionDetailWindow &)> close;
    } ways[] = {
        {"Escape", [](ConversionDetailWindow &w) { QTest::keyClick(w.windowHandle(), Qt::Key_Escape); }},
        {"Space", [](ConversionDetailWindow &w) { QTest::keyClick(w.windowHandle(), Qt::Key_Space); }},
        {"the controller's close", [this](ConversionDetailWindow &) { details().close(); }},
        {"the window manager", [](ConversionDetailWindow &w) { w.windowHandle()->close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        showDetails(*colourItem);
        int handled = 0;
        // Wraps the current handler instead of replacing it, so the controller's own close work
        // still runs and the counter only observes it.
        details().closeHandler = [&handled, previous = details().closeHandler] {
            ++handled;
            previous();
        };
        // Drains the log so only calls made by the close itself remain to be compared.
        takeLog();
        way.close(details().window());
        deliver();
        EXPECT_EQ(handled, 1);
        EXPECT_FALSE(details().window().isVisible());
        EXPECT_FALSE(controller().isConversionDetailActive());
        // The panel is still visible, so the single expected call is makeKey, giving the keys back
        // to it.
        EXPECT_EQ(takeLog(), QStringList{"makeKey"}) << "the panel, still up, takes the keys again";
        details().close();
        EXPECT_EQ(handled, 1) << "a second close calls nothing";
        EXPECT_TRUE(controller().isVisible());
    }
}

// Runs twice, once with the details focused and once with the focus elsewhere, to show that
// giveBack depends only on who held the focus.
TEST_F(ConversionDetailWindowTest, ThePanelsHideClosesTheDetailsAndGivesTheFocusBackIfTheyHeldIt)
{
    for (const bool detailsHeldFocus : {false, true}) {
        SCOPED_TRACE(detailsHeldFocus ? "the details hold the focus" : "another window holds the focus");
        showDetails(*colourItem);
        ASSERT_TRUE(controller().isVisible()) << "no resignation while the details are up";
        detailsFocus(detailsHeldFocus); // or the user went elsewhere
        takeLog();
        controller().hide(false);
        // After the hide the details window no longer has the focus, whichever case ran.
        detailsFocus(false);
        EXPECT_FALSE(details().window().isVisible());
        EXPECT_FALSE(controller().isVisible());
        EXPECT_FALSE(controller().isConversionDetailActive());
        // Worked case: details focused gives orderOut then giveBack; focus elsewhere gives
        // orderOut alone, since the focus was never the panel's to return.
        const QStringList expected = detailsHeldFocus ? QStringList{"orderOut", "giveBack"} : QStringList{"orderOut"};
        EXPECT_EQ(takeLog(), expected) << "no makeKey for a hidden panel";
        // Brings the panel back, focused, so the next pass starts from the same state.
        showFocused();
    }
}

// Hiding with the slide and showing again before it ends must not record the details as the window
// to return to; only after a full hide with the details gone does show record the user's window.
TEST_F(ConversionDetailWindowTest, TheDetailsWindowIsNeverRemembered)
{
    showDetails(*colourItem);
    takeLog();
    controller().hide(true); // sliding out
    controller().show();     // and back before the slide ends
    EXPECT_FALSE(takeLog().contains(QStringLiteral("remember")));
    window().gainFocus();
    window().finishSlide();
    controller().hide(false);
    detailsFocus(false);
    takeLog();
    controller().show();
    EXPECT_TRUE(takeLog().contains(QStringLiteral("remember"))) << "the user's window, once the details are gone";
}

TEST_F(ConversionDetailWindowTest, KeysRunBeforeTheFocusedButtonAndTheSelectedText)
{
    showDetails(*colourItem);
    ConversionDetailWindow &window = details().window();
    window.activateWindow();
    // Waits until the window is active so the key clicks below reach it and not another window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList calls;
    // The window's callbacks are replaced with recorders, so Space and Escape log "cancel" instead
    // of closing and the window stays visible through the loop.
    window.onCancel = [&] { calls << QStringLiteral("cancel"); };
    window.onMoveSelection = [&](int delta) { calls << QStringLiteral("move %1").arg(delta); };
    window.onCopySelection = [&] { calls << QStringLiteral("copy"); };
    window.onPasteSelection = [&] { calls << QStringLiteral("paste"); };
    // The paste button is focused and the headline has a selection on every pass, so a key the
    // window did not take would go to the button, such as Return, or to the label, such as Ctrl+C
    // copying the selection.
    QPushButton *paste = details().view().rows().front()->pasteButton();
    auto *headline = details().view().findChild<QLabel *>(QStringLiteral("conversion-detail-headline"));
    ASSERT_TRUE(paste && headline);

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Only plain Ctrl+C copies; adding Shift, or using Alt, Meta or no modifier, passes the
        // key on, as does Shift+Return.
        const char *call; // nullptr: passed on
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, "paste"},    {Qt::Key_Enter, Qt::KeypadModifier, "paste"},
        {Qt::Key_Space, Qt::NoModifier, "cancel"},    {Qt::Key_Escape, Qt::NoModifier, "cancel"},
        {Qt::Key_Down, Qt::NoModifier, "move 1"},     {Qt::Key_Up, Qt::NoModifier, "move -1"},
        {Qt::Key_Down, Qt::KeypadModifier, "move 1"}, {Qt::Key_Up, Qt::KeypadModifier, "move -1"},
        {Qt::Key_C, Qt::ControlModifier, "copy"},     {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_C, Qt::AltModifier, nullptr},        {Qt::Key_C, Qt::MetaModifier, nullptr},
        {Qt::Key_C, Qt::NoModifier, nullptr},         {Qt::Key_Return, Qt::ShiftModifier, nullptr},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(::testing::Message() << "key " << k.key << " modifiers " << k.modifiers.toInt());
        paste->setFocus();
        headline->setSelection(0, 4);
        calls.clear();
        QTest::keyClick(window.windowHandle(), Qt::Key(k.key), k.modifiers);
        EXPECT_EQ(calls, k.call ? QStringList{QString::fromLatin1(k.call)} : QStringList());
        EXPECT_TRUE(window.isVisible());
    }

    // Tab goes to the window's standard handling: the focus moves on.
    paste->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), paste);
    calls.clear();
    // Tab has no binding: no callback runs and the focus leaves the paste button.
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_NE(QApplication::focusWidget(), paste);
}

TEST_F(ConversionDetailWindowTest, TheKeysActOnTheSelectedValueOnly)
{
    showDetails(*colourItem);
    ConversionDetailWindow &window = details().window();
    ConversionDetailModel &model = details().detailModel();
    QStringList values;
    // The model's actions are replaced with recorders so the display of the value each key acts on
    // can be read back.
    model.copyValueAction = [&](const InterpretationValue &value) { values << u"copy "_qs + value.display; };
    model.pasteValueAction = [&](const InterpretationValue &value) { values << u"paste "_qs + value.display; };
    // One step from the starting selection lands on the value displayed as rgb(255, 136, 0), and
    // both paste and copy act on that value.
    window.onMoveSelection(+1);
    window.onPasteSelection();
    window.onCopySelection();
    EXPECT_EQ(values, (QStringList{u"paste rgb(255, 136, 0)"_qs, u"copy rgb(255, 136, 0)"_qs}));
    // With no value selected, paste and copy do nothing and the list stays at its two entries.
    model.setSelectedValueIndex(std::nullopt);
    window.onPasteSelection();
    window.onCopySelection();
    EXPECT_EQ(values.size(), 2) << "nothing selected, nothing done";
}

// Worked case, secondary framed: the visible area's centre is x 1280 + 960 = 2240 and y -170 + 525
// = 355; subtracting half the frame, 281 and 365, and a further 24 upwards gives (1959, -34). The
// visible rect, the second field of ScreenArea, is used, not the full one.
TEST(ConversionDetailPosition, CentresOnTheScreenGivenElseTheMainOne)
{
    const ScreenArea primary{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)};
    const ScreenArea secondary{QRectF(1280, -200, 1920, 1080), QRectF(1280, -170, 1920, 1050)};
    const ScreenLayout two{.screens = {primary, secondary}, .primaryIndex = 0};
    const QSizeF client(560, 700);
    const QSizeF framed(562, 730); // with the window manager's title bar and borders
    const struct {
        const char *what;
        std::optional<ScreenArea> screen;
        ScreenLayout layout;
        QSizeF frame;
        std::optional<QPointF> position;
    } cases[] = {
        {"secondary, framed", secondary, two, framed, QPointF(1280 + 960 - 281, -170 + 525 - 365 - 24)},
        {"secondary, not yet framed", secondary, two, client, QPointF(1280 + 960 - 280, -170 + 525 - 350 - 24)},
        {"no screen given: the main one", std::nullopt, two, client, QPointF(640 - 280, 380 - 350 - 24)},
        {"no screens at all", std::nullopt, ScreenLayout{}, client, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(conversionDetailPosition(c.screen, c.layout, c.frame), c.position);
    }
}

} // namespace
} // namespace quorin::testing
