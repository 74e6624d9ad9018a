#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// The settings window of the real program, on an X display of its own
// (1280 × 800) with openbox: opened from the panel with Ctrl+, and closed
// with Ctrl+W; brought forward by a second start and quit with Ctrl+Q, also
// with a tray running, where Quit in the tray's menu quits too.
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

// Quorin's visible windows, by id.
QStringList quorinWindows()
{
    return searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), QStringLiteral("^quorin$")});
}

// Starts Quorin afresh `tries` times with a tray running, brings its Settings
// forward with a second start and calls `quit`: Quorin ends each time, with
// status 0. Each start orders its windows anew (Qt's hashes are seeded per
// process), so a quit that depends on that order fails in some of the tries.
void quitsEveryTimeWithATray(int tries, const std::function<void(const QString &trayIcon)> &quit)
{
    HelperProcess tray = startTray();
    std::optional<QString> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = trayPanel()).has_value(); })) << "trayer shows no panel";
    for (int attempt = 1; attempt <= tries; ++attempt) {
        SCOPED_TRACE(attempt);
        QTemporaryDir data;
        Quorin quorin(data.path());
        std::optional<QString> icon;
        ASSERT_TRUE(waitUntil([&] { return (icon = trayIconWindow(*panel)).has_value(); }))
            << quorin.log().toStdString();
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

        Quorin second(data.path());
        ASSERT_TRUE(second.waitForExit());
        const std::optional<QString> settings = shownWindow(QStringLiteral("Settings"));
        ASSERT_TRUE(settings) << quorin.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == settings; }));

        quit(*icon);
        ASSERT_TRUE(quorin.waitForExit()) << "still running after the quit\n" << quorin.log().toStdString();
        EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
        // The orderly shutdown ran: the history was closed cleanly.
        EXPECT_FALSE(QFile::exists(quorin.databasePath() + QStringLiteral("-wal"))) << quorin.log().toStdString();
    }
}

TEST(SettingsEndToEnd, WithATrayCtrlQInTheSettingsQuitsEveryTime)
{
    quitsEveryTimeWithATray(6, [](const QString &) { ASSERT_TRUE(key(QStringLiteral("ctrl+q"))); });
}

TEST(SettingsEndToEnd, WithTheSettingsOpenQuitInTheTrayMenuQuitsEveryTime)
{
    quitsEveryTimeWithATray(6, [](const QString &icon) {
        // A right click opens the menu at the pointer; Up picks its last
        // entry, "Quit Quorin".
        const qsizetype windowsBefore = quorinWindows().size();
        ASSERT_TRUE(runTool(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"),
                             QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(waitUntil([&] { return quorinWindows().size() > windowsBefore; })) << "no menu";
        ASSERT_TRUE(key(QStringLiteral("Up")));
        ASSERT_TRUE(key(QStringLiteral("Return")));
    });
}

} // namespace
} // namespace quorin
