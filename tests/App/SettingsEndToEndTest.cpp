#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

// The settings window of the real program, on an X display of its own
// (1280 × 800) with openbox: opened from the panel with Ctrl+, and closed
// with Ctrl+W; brought forward by a second start and quit with Ctrl+Q.
namespace quorin {
namespace {

using namespace quorin::testing;

const QRect screen(0, 0, 1280, 800);

bool key(const QString &keys)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

// The one visible window titled `title`.
std::optional<QString> shownWindow(const QString &title)
{
    std::optional<QString> window;
    waitUntil([&] {
        const QStringList windows = visibleWindows(title);
        window = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
        return window.has_value();
    });
    return window;
}

// Centred on the screen, allowing for the window manager's frame (a title
// bar above, thin borders).
bool centred(const QRect &frame)
{
    return std::abs(frame.center().x() - screen.center().x()) <= 8
           && std::abs(frame.center().y() - screen.center().y()) <= 30;
}

TEST(SettingsEndToEnd, CtrlCommaOpensTheSettingsAndCtrlWHidesThem)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    // No tray on this display: the start says how to reach the settings.
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("The panel opens with Super+Shift+V\n")));
    // Logged right after that line, but read from the program's output as it arrives.
    EXPECT_TRUE(quorin.waitForLog(QStringLiteral("No system tray: Quorin shows no icon. For Settings, open the "
                                                 "panel with Super+Shift+V, then press Ctrl+,")))
        << quorin.log().toStdString();

    const auto open = [&] {
        EXPECT_TRUE(key(QStringLiteral("super+shift+v")));
        EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Quorin Panel")).size() == 1; }))
            << quorin.log().toStdString();
        EXPECT_TRUE(waitUntil([] {
            const QStringList panel = visibleWindows(QStringLiteral("Quorin Panel"));
            return !panel.isEmpty() && activeWindow() == panel.first();
        }));
        EXPECT_TRUE(key(QStringLiteral("ctrl+comma")));
        return shownWindow(QStringLiteral("Settings"));
    };

    const std::optional<QString> settings = open();
    ASSERT_TRUE(settings) << quorin.log().toStdString();
    const std::optional<QRect> frame = windowGeometry(*settings);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(560, 640));
    EXPECT_TRUE(centred(*frame)) << frame->x() << "," << frame->y();
    // Onboarding stays away on a display with XTEST.
    EXPECT_TRUE(visibleWindows(QStringLiteral("Welcome to Quorin")).isEmpty());

    ASSERT_TRUE(waitUntil([&] { return activeWindow() == settings; }));
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Settings")).isEmpty(); }));

    const std::optional<QString> again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *settings);
    const std::optional<QRect> frameAgain = windowGeometry(*again);
    ASSERT_TRUE(frameAgain);
    EXPECT_TRUE(centred(*frameAgain)) << frameAgain->x() << "," << frameAgain->y();
}

TEST(SettingsEndToEnd, ASecondStartShowsTheSettingsAndCtrlQQuits)
{
    QTemporaryDir data;
    Quorin quorin(data.path());
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    EXPECT_TRUE(visibleWindows(QStringLiteral("Settings")).isEmpty());

    Quorin second(data.path());
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
    const std::optional<QString> settings = shownWindow(QStringLiteral("Settings"));
    ASSERT_TRUE(settings) << quorin.log().toStdString() << second.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == settings; }));
    // The window carries the application's icon for the title bar and Alt+Tab.
    EXPECT_TRUE(windowShowsQuorinsIcon(*settings));
    // A window of fixed size offers no maximising.
    const std::optional<QByteArray> actions =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), *settings, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->contains("_NET_WM_ACTION_CLOSE")) << actions->toStdString();
    EXPECT_FALSE(actions->contains("MAXIMIZE")) << actions->toStdString();

    ASSERT_TRUE(key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(quorin.waitForExit()) << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
}

} // namespace
} // namespace quorin
