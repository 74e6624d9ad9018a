/*
 * Drives real X11 input end to end against helper windows that print, on their output, the text or
 * keys they receive. The first two tests remember the focused target window, open a second window
 * so the focus moves away, then restore the focus and post a paste keystroke, checking that only
 * the target saw it. One test uses the key injector and focus memory directly across keyboard
 * layouts and a held Shift. The other goes through the live paste injection client, with
 * keystrokes that differ by the target's window class. The last test checks that control, button
 * and idle state follow xdotool input.
 */
#include "ClientsLive/X11/PasteInjectionClientLive.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11FocusMemory.h"
#include "Platform/X11/X11InputState.h"
#include "Platform/X11/X11KeyInjector.h"
#include "Platform/X11/X11Windows.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace quorin::testing;

TEST(X11KeyInjector, CtrlVPastesIntoTheRememberedWindow)
{
    struct Case {
        const char *what;
        // An empty list skips setxkbmap for this case and leaves the server's layout as it is.
        QStringList layout; // setxkbmap arguments, empty for the server's own layout
        bool holdShift;
    };
    const Case cases[] = {
        {"us layout", {}, false},
        {"dvorak", {QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}, false},
        {"shift held", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QStringLiteral("pasted with ") + QString::fromLatin1(c.what);
        HelperProcess owner(clipboardOwnerProgram(), {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        HelperProcess target(textWindowProgram(), {QStringLiteral("Target")});
        const auto targetId = target.waitForLine(QStringLiteral("ready "));
        ASSERT_TRUE(targetId.has_value());

        auto connection = std::shared_ptr<X11Connection>(X11Connection::open());
        ASSERT_TRUE(connection);
        X11Windows windows(*connection);
        X11FocusMemory focus(std::make_shared<X11ConnectionOnDemand>());
        X11KeyInjector injector(connection);
        ASSERT_TRUE(injector.isAvailable());
        // Waiting for the target to be active first makes remember() capture it rather than
        // whatever window held the focus before.
        ASSERT_TRUE(waitUntil([&] { return windows.activeWindow() == targetId->toULongLong(); }));
        focus.remember();
        EXPECT_EQ(focus.rememberedWindow(), targetId->toULongLong());

        // Another window takes the focus, as Quorin's panel does.
        HelperProcess other(textWindowProgram(), {QStringLiteral("Other")});
        ASSERT_TRUE(other.waitForLine(QStringLiteral("ready ")));
        // Lets the window manager finish moving the focus to Other, so restore() below really has
        // to bring the target back.
        ASSERT_TRUE(waitForWindowManager());

        if (!c.layout.isEmpty()) {
            ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), c.layout));
            // With dvorak the keycode found for v must differ from the fixed fallback, which shows
            // the injector looks v up in the current layout.
            EXPECT_NE(injector.vKeycode(), X11KeyInjector::fallbackVKeycode) << "v moved in this layout";
        }
        if (c.holdShift) {
            ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}));
        }

        focus.restore();
        EXPECT_TRUE(waitUntil([&] { return windows.activeWindow() == targetId->toULongLong(); }));
        // Posted::yes says only that the keystroke was sent; arrival is checked through the
        // target's "text:" line carrying the clipboard owner's text.
        ASSERT_EQ(injector.postPaste(PasteKeystroke::ctrlV, focus.rememberedWindow()), X11KeyInjector::Posted::yes);
        EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + text).has_value())
            << target.lines().join(u'\n').toStdString();
        // Other must have received no text, so the keystroke did not follow the focus taken from
        // the target.
        EXPECT_TRUE(other.lines().filter(QStringLiteral("text:")).isEmpty());

        // Shift and the layout are put back after each case so the next starts from a plain us
        // keyboard; the keyup result is not checked.
        if (c.holdShift)
            runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        if (!c.layout.isEmpty()) {
            ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {QStringLiteral("us")}));
        }
    }
}

TEST(X11KeyInjector, TerminalsGetTheirPasteKeystrokeAndOtherWindowsCtrlV)
{
    const std::shared_ptr<X11Desktop> desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    const PasteInjectionClient injection = livePasteInjectionClient(desktop);
    X11Windows windows(*desktop->connection());
    struct Case {
        const char *what;
        QStringList windowClass; // --wm-class arguments, empty for the window's own
        bool holdShift;
        const char *keys;
    };
    // The last field is what the target reports on its "key:" line; with Shift held the konsole
    // case still expects Ctrl+Shift+V, nothing more.
    const Case cases[] = {
        {"a terminal's class in another case", {"--wm-class", "konsole", "Konsole"}, false, "Ctrl+Shift+V"},
        {"the same while the user holds Shift", {"--wm-class", "konsole", "Konsole"}, true, "Ctrl+Shift+V"},
        {"the window's own class", {}, false, "Ctrl+V"},
        {"a class that merely contains a terminal's name", {"--wm-class", "steam", "Steam"}, false, "Ctrl+V"},
        {"xterm, which pastes the selection", {"--wm-class", "xterm", "XTerm"}, false, "Shift+Ins"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess target(textWindowProgram(), QStringList{QStringLiteral("Target")} + c.windowClass);
        const auto targetId = target.waitForLine(QStringLiteral("ready "));
        ASSERT_TRUE(targetId.has_value()) << target.errorOutput().toStdString();
        ASSERT_TRUE(waitUntil([&] { return windows.activeWindow() == targetId->toULongLong(); }));
        desktop->focus->remember();

        HelperProcess other(textWindowProgram(), {QStringLiteral("Other")});
        ASSERT_TRUE(other.waitForLine(QStringLiteral("ready ")));
        ASSERT_TRUE(waitForWindowManager());
        if (c.holdShift) {
            ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}));
        }

        // As the paste engine does: the keystroke of the remembered window,
        // then on its worker the focus goes back, then the keys.
        injection.postCommandV(desktop->focus->rememberedWindowPasteKeystroke());
        // waitForLine returns the text after the prefix, so the whole reported key combination is
        // compared.
        EXPECT_EQ(target.waitForLine(QStringLiteral("key:")), QString::fromLatin1(c.keys))
            << target.lines().join(u'\n').toStdString();
        EXPECT_TRUE(other.lines().filter(QStringLiteral("key:")).isEmpty());
        if (c.holdShift)
            runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
    }
}

TEST(X11InputState, ControlKeyLeftButtonAndIdleTime)
{
    auto connection = std::shared_ptr<X11Connection>(X11Connection::open());
    X11InputState input(connection);
    EXPECT_FALSE(input.isControlHeld());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(input.isControlHeld());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_FALSE(input.isControlHeld());

    EXPECT_FALSE(input.isLeftButtonHeld());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(input.isLeftButtonHeld());
    // Control reads false while the button is down, so the two states are reported apart.
    EXPECT_FALSE(input.isControlHeld());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_FALSE(input.isLeftButtonHeld());

    const auto idle = input.secondsSinceLastInput();
    ASSERT_TRUE(idle.has_value());
    EXPECT_GE(*idle, 0.0);
    // An hour is far above the idle time just measured, so the check holds right after xdotool's
    // input.
    EXPECT_TRUE(X11InputState::isActiveWithin(idle, 3600.0)) << "input was just made";
}

} // namespace
} // namespace quorin
