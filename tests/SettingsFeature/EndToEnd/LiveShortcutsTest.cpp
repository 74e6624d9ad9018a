/*
 * Drives a ShortcutRecorder and the live X11 hot-key client together on a real display. Each test
 * records or clears a shortcut through the recorder's widgets, then types real keys with xdotool
 * and counts which app shortcuts fired. The fixture builds one X11GlobalHotkeys registry over a
 * temporary settings file and wraps it in the live client. Before each test it subscribes a
 * counter for every AppShortcut. Because X delivers presses in order, a second press bound to
 * another shortcut acts as a sentinel: once its count rises, any effect of the earlier press has
 * already come, so an unchanged count shows the earlier press was not grabbed.
 */
#include "ClientsLive/X11/HotkeyClientLive.h"
#include "Platform/X11/X11GlobalHotkeys.h"
#include "Platform/X11/X11KeyboardMapping.h"
#include "SettingsFeature/ShortcutRecorder.h"

#include "support/X11TestSupport.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

// The recorder over the live hot-key service, on an X display of its own:
// what it records is grabbed at once, and a press it records is not taken
// by Quorin's own grab.
namespace quorin {
namespace {

using namespace quorin::testing;
using namespace std::chrono_literals;

class LiveShortcutsTest : public ::testing::Test {
protected:
    // Declared first because members initialise in declaration order, so the temporary folder
    // exists before the registry's settings file path is taken from it.
    QTemporaryDir folder;
    std::shared_ptr<X11GlobalHotkeys> registry = std::make_shared<X11GlobalHotkeys>(ShortcutStore(
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat)));
    // Built from the registry above, so it must stay declared after it.
    HotkeyClient client = liveHotkeyClient(registry);
    // operator[] inserts zero for a shortcut that never fired, so tests can read any entry without
    // checking for it.
    std::map<AppShortcut, int> presses;
    // Holds every subscription SetUp creates for the whole test, instead of discarding the
    // returned objects.
    std::vector<Subscription> streams;

    void SetUp() override
    {
        // The lambda captures the shortcut by value, so each subscription counts only its own
        // shortcut.
        for (const AppShortcut shortcut : allAppShortcuts)
            streams.push_back(client.events(shortcut, [this, shortcut] { ++presses[shortcut]; }));
    }

    static bool key(const QString &keys)
    {
        // Only reports that xdotool produced a result; whether a shortcut fired is still checked
        // through the counters.
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
    }

    // A recorder in a window of its own, shown and active.
    std::unique_ptr<ShortcutRecorder> shownRecorder(const QString &name)
    {
        auto recorder = std::make_unique<ShortcutRecorder>(name, client);
        recorder->setWindowTitle(QStringLiteral("Recorder"));
        recorder->show();
        recorder->activateWindow();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(recorder.get()));
        return recorder;
    }

    // The X key code that types `keysym` in the current layout.
    static quint32 keycodeOf(quint32 keysym)
    {
        // Uses Qt's own X connection, so the keyboard mapping read matches the display this
        // application is running on.
        auto *connection = static_cast<xcb_connection_t *>(
            qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
        // Yields 0 when no key in the layout types the keysym; callers assert against 0.
        return X11KeyboardMapping::read(connection).keycodeFor(keysym).value_or(0);
    }
};

TEST_F(LiveShortcutsTest, ARecordedShortcutIsGrabbedAtOnceAndAClearedOneIsNot)
{
    auto recorder = shownRecorder(QStringLiteral("nextPinboard"));
    recorder->field()->click();
    QTest::keyClick(recorder->field(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+N, recorded through the field, is stored as {45, 2304}; the xdotool press below
    // must trigger that stored pair.
    ASSERT_EQ(client.shortcut(QStringLiteral("nextPinboard")), (StoredShortcut{45, 2304}));
    // The recorder goes away before the real press, so the press reaches the global grab and is
    // not recorded again.
    recorder.reset();

    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+n")));
    // The sentinel: X delivers presses in order.
    ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
    ASSERT_TRUE(waitUntil([&] { return presses[AppShortcut::activatePanel] == 1; }));
    // Counted once without any restart of the client, so the grab took effect as soon as the
    // shortcut was recorded.
    EXPECT_EQ(presses[AppShortcut::nextPinboard], 1);

    // This recorder is never shown; clicking its clear button is enough to clear the shortcut
    // through the client.
    ShortcutRecorder clearing(QStringLiteral("nextPinboard"), client);
    clearing.clearButton()->click();
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+n")));
    ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
    ASSERT_TRUE(waitUntil([&] { return presses[AppShortcut::activatePanel] == 2; }));
    // Still 1 after the sentinel's second press has arrived, so the cleared combination is no
    // longer grabbed.
    EXPECT_EQ(presses[AppShortcut::nextPinboard], 1);
}

TEST_F(LiveShortcutsTest, TheKeyIsTheFirstLevelOfThePressedKey)
{
    auto recorder = shownRecorder(QStringLiteral("previousPinboard"));
    recorder->field()->click();
    // The key that types the '1' keysym in the current layout; 0 would mean the layout has no such
    // key.
    const quint32 one = keycodeOf(0x31);
    ASSERT_NE(one, 0u);
    // Super+Shift+1 arrives as "!".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Exclam, Qt::MetaModifier | Qt::ShiftModifier, one, 0x21, 0x41);
    // sendEvent delivers at once, so the stored value can be checked on the next line without
    // waiting.
    QCoreApplication::sendEvent(recorder->field(), &press);
    // The expected pair follows the pressed key's first level, not the '!' that Qt reports in the
    // event.
    EXPECT_EQ(client.shortcut(QStringLiteral("previousPinboard")), (StoredShortcut{18, 4608}));
}

TEST_F(LiveShortcutsTest, WhileRecordingQuorinsOwnShortcutReachesTheRecorder)
{
    // Precondition: activatePanel's stored pair is the one the super+shift+v press below produces.
    ASSERT_EQ(client.shortcut(QStringLiteral("activatePanel")), (StoredShortcut{9, 4608}));
    // The sentinel pressed afterwards: Ctrl+Alt+P.
    client.setShortcut(QStringLiteral("previousPinboard"), StoredShortcut{35, 2304});
    auto recorder = shownRecorder(QStringLiteral("nextPinboard"));
    recorder->field()->click();
    ASSERT_TRUE(recorder->isRecording());
    ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
    // Recording ends only when the recorder receives a press, which shows the press reached the
    // recorder even though Quorin grabs that combination.
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_EQ(client.shortcut(QStringLiteral("nextPinboard")), (StoredShortcut{9, 4608}));
    // X delivers presses in order: once the sentinel's has come, so has
    // whatever the recorded press would have set off.
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+p")));
    ASSERT_TRUE(waitUntil([&] { return presses[AppShortcut::previousPinboard] == 1; }));
    // Zero after the sentinel has fired, so the press that was recorded did not also trigger the
    // panel.
    EXPECT_EQ(presses[AppShortcut::activatePanel], 0);
}

TEST_F(LiveShortcutsTest, AShortcutAnotherClientHoldsIsReportedTaken)
{
    // A separate client grabs a combination on the same display before Quorin tries to.
    HelperProcess helper(clipboardOwnerProgram(),
                         QStringList{QStringLiteral("--grab-key"), QStringLiteral("0x6e"), QStringLiteral("0x0c")});
    // Waiting for the helper's "grabbed" line ensures the grab exists before setShortcut attempts
    // its own.
    ASSERT_TRUE(helper.waitForLine(QStringLiteral("grabbed")));
    bool changed = false;
    // Kept in a named variable so the subscription stays alive while setShortcut runs.
    const Subscription taken = client.takenChanged([&] { changed = true; });
    client.setShortcut(QStringLiteral("nextPinboard"), StoredShortcut{45, 2304});
    // Checked right after setShortcut with no wait, so the taken notice must arrive during that
    // call.
    EXPECT_TRUE(changed);
    EXPECT_TRUE(client.isTaken(QStringLiteral("nextPinboard")));
}

} // namespace
} // namespace quorin
