#include "ClientsLive/X11/FocusClientLive.h"
#include "ClientsLive/X11/FrontmostAppClientLive.h"
#include "ClientsLive/X11/HotkeyClientLive.h"
#include "ClientsLive/X11/MacActivityClientLive.h"
#include "ClientsLive/X11/ModifierStateClientLive.h"
#include "ClientsLive/X11/PasteInjectionClientLive.h"
#include "ClientsLive/X11/PasteboardClientLive.h"
#include "ClientsLive/X11/PermissionsClientLive.h"
#include "Domain/PasteboardTypeID.h"
#include "Platform/X11/X11Windows.h"
#include "support/QtPrinters.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace quorin {
namespace {

using namespace quorin::testing;
namespace Type = PasteboardTypeID;

class X11ClientsLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString apps = m_data.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        writeEntry(apps + QStringLiteral("/org.quorin.test.TextWindow.desktop"), "TextWindow");
        writeEntry(apps + QStringLiteral("/org.quorin.test.Owner.desktop"), "QuorinTestOwner");
        m_resolver = std::make_shared<AppIdResolver>(std::make_shared<DesktopEntries>(QStringList{apps}));
        m_desktop = X11Desktop::open(m_resolver);
        ASSERT_TRUE(m_desktop);
    }

    static void writeEntry(const QString &path, const QByteArray &windowClass)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=test\nStartupWMClass=" + windowClass + "\n");
    }

    static std::optional<RawCapture> read(const PasteboardClient &client)
    {
        auto future = client.readCapture(PasteboardClient::OwnWrite::whole);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.isFinished() ? future.result() : std::nullopt;
    }

    QTemporaryDir m_data;
    std::shared_ptr<AppIdResolver> m_resolver;
    std::shared_ptr<X11Desktop> m_desktop;
};

TEST_F(X11ClientsLiveTest, PasteboardAsksTheRemoteSwitchAtEveryRead)
{
    int asked = 0;
    bool wantRemote = false;
    const PasteboardClient client = livePasteboardClient(
        [&] {
            ++asked;
            return wantRemote;
        },
        m_resolver);
    EXPECT_EQ(client.accessBehavior(), PasteboardAccessBehavior::platformDefault);

    HelperProcess owner(clipboardOwnerProgram(),
                        {QStringLiteral("--wm-class"), QStringLiteral("owner"), QStringLiteral("QuorinTestOwner"),
                         QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("from afar"),
                         QStringLiteral("--text"), QStringLiteral("com.apple.is-remote-clipboard"), QString()});
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
    const auto withoutData = read(client);
    ASSERT_TRUE(withoutData.has_value());
    EXPECT_TRUE(withoutData->representations.isEmpty());
    EXPECT_TRUE(withoutData->typeIdentifiers.contains(QString(Type::remoteClipboard)));
    EXPECT_FALSE(withoutData->sourceBundleID.has_value()) << "a remote copy never takes the owner as its source";

    wantRemote = true;
    const auto withData = read(client);
    ASSERT_TRUE(withData.has_value());
    EXPECT_EQ(withData->representations, (QList<RawRepresentation>{{QString(Type::plainText), "from afar"}}));
    EXPECT_EQ(asked, 2);
}

TEST_F(X11ClientsLiveTest, PasteboardNotifiesEachChangeUntilItsSubscriptionEnds)
{
    const PasteboardClient client = livePasteboardClient([] { return true; }, m_resolver);
    int notifications = 0;
    qint64 countAtNotification = -1;
    Subscription subscription = client.changes([&] {
        ++notifications;
        countAtNotification = client.changeCount();
    });

    const qint64 before = client.changeCount();
    {
        HelperProcess owner(clipboardOwnerProgram(),
                            {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("announced")});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
        EXPECT_GT(countAtNotification, before) << "the count has risen by the time the notification comes";
    }

    subscription.cancel();
    const int seen = notifications;
    const qint64 counted = client.changeCount();
    HelperProcess owner(clipboardOwnerProgram(),
                        {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("unannounced")});
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
    ASSERT_TRUE(waitUntil([&] { return client.changeCount() > counted; }));
    EXPECT_EQ(notifications, seen);
}

// Asked, as the clipboard manager, to keep the contents of an owner that
// quits, Quorin looks at the count and writes them back unless another copy
// came since, as its keeper does. The other copy comes at the worst moments,
// while the GUI thread handles no events (Qt has not heard of it): just
// before the look, or between the look and the write.
TEST_F(X11ClientsLiveTest, AnOwnerHearsItsContentsWereKeptOnlyWhenQuorinHoldsTheClipboard)
{
    const PasteboardClient client = livePasteboardClient([] { return true; }, m_resolver);
    enum class Elsewhere { never, beforeTheLook, afterTheLook };
    struct Case {
        const char *what;
        Elsewhere elsewhere;
        QString answer;
        QByteArray clipboard;
    };
    const Case cases[] = {
        {"no other copy", Elsewhere::never, QStringLiteral("saved"), "kept by Quorin"},
        {"another copy just before the look", Elsewhere::beforeTheLook, QStringLiteral("not saved"),
         "copied elsewhere"},
        {"another copy between the look and the write", Elsewhere::afterTheLook, QStringLiteral("not saved"),
         "copied elsewhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess other;
        const auto copyElsewhere = [&] {
            other.start(clipboardOwnerProgram(),
                        {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("copied elsewhere")});
            ASSERT_TRUE(other.waitForStarted(30000));
            while (!other.canReadLine())
                ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();
            ASSERT_EQ(other.readLine(), QByteArray("ready\n"));
        };
        const Subscription saves =
            client.saveRequests([&](qint64 ownedAtCount, const PasteboardClient::SaveAnswer &answer) {
                if (c.elsewhere == Elsewhere::beforeTheLook)
                    copyElsewhere();
                if (client.changeCount() != ownedAtCount)
                    return answer(false);
                if (c.elsewhere == Elsewhere::afterTheLook)
                    copyElsewhere();
                client.writeFormats({QStringLiteral("kept by Quorin"), {}, {}});
                answer(true);
            });
        HelperProcess owner(clipboardOwnerProgram(),
                            {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("the owner's"),
                             QStringLiteral("--on-term"), QStringLiteral("save")});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        ::kill(pid_t(owner.processId()), SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return !owner.isRunning(); }));
        EXPECT_TRUE(owner.lines().contains(c.answer)) << owner.lines().join(u'\n').toStdString();
        EXPECT_EQ(runTool(QStringLiteral("xclip"),
                          {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}),
                  c.clipboard);
        other.kill();
        other.waitForFinished();
    }
}

TEST_F(X11ClientsLiveTest, DirectPasteGoesBackToTheRememberedWindow)
{
    const PermissionsClient permissions = livePermissionsClient(m_desktop);
    EXPECT_TRUE(permissions.isAccessibilityTrusted(false));
    EXPECT_TRUE(permissions.canPostEvents());
    const FrontmostAppClient frontmost = liveFrontmostAppClient(m_desktop);
    const PasteboardClient pasteboard = livePasteboardClient([] { return true; }, m_resolver);
    const PasteInjectionClient injection = livePasteInjectionClient(m_desktop);
    EXPECT_FALSE(injection.isSecureInputActive());
    EXPECT_FALSE(injection.secureInputCulpritName().has_value());

    HelperProcess target(textWindowProgram(), {QStringLiteral("Target")});
    const auto targetId = target.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(targetId.has_value());
    ASSERT_TRUE(
        waitUntil([&] { return frontmost.frontmostBundleID() == QStringLiteral("org.quorin.test.TextWindow"); }));
    liveFocusClient(m_desktop->focus).remember(); // as the panel does when it opens

    HelperProcess other(textWindowProgram(), {QStringLiteral("Other")});
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready ")));
    // The window manager's own focus change for the new window must not land
    // after the paste has given the focus back.
    ASSERT_TRUE(waitForWindowManager());
    pasteboard.write(PasteboardPayload{{{QString(Type::plainText), "picked from the panel"}}});
    injection.postCommandV(PasteKeystroke::ctrlV);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:picked from the panel")).has_value())
        << target.lines().join(u'\n').toStdString();
    EXPECT_TRUE(other.lines().filter(QStringLiteral("text:")).isEmpty());
}

// The keystroke was chosen for the remembered window (and the selection
// written for it): when that window cannot have the focus back, it goes into
// no other window.
TEST_F(X11ClientsLiveTest, DirectPasteGoesIntoNoOtherWindow)
{
    const PasteboardClient pasteboard = livePasteboardClient([] { return true; }, m_resolver);
    const PasteInjectionClient injection = livePasteInjectionClient(m_desktop);
    const FocusClient focus = liveFocusClient(m_desktop->focus);
    X11Windows windows(*m_desktop->connection());
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "the remembered window has gone" : "no window was remembered");
        std::unique_ptr<HelperProcess> gone;
        std::optional<QString> goneId;
        if (remembered) {
            gone = std::make_unique<HelperProcess>(textWindowProgram(), QStringList{QStringLiteral("Gone")});
            goneId = gone->waitForLine(QStringLiteral("ready "));
            ASSERT_TRUE(goneId.has_value());
            ASSERT_TRUE(waitUntil([&] { return windows.activeWindow() == goneId->toULongLong(); }));
            focus.remember();
        }
        HelperProcess other(textWindowProgram(), {QStringLiteral("Other")});
        const auto otherId = other.waitForLine(QStringLiteral("ready "));
        ASSERT_TRUE(otherId.has_value());
        // Gone only now: a client started after it could be given its window's
        // number again.
        gone.reset();
        if (goneId) {
            ASSERT_TRUE(waitUntil([&] { return !windows.exists(goneId->toULongLong()); }));
        }
        ASSERT_TRUE(waitForWindowManager());
        ASSERT_TRUE(waitUntil([&] { return windows.activeWindow() == otherId->toULongLong(); }));

        pasteboard.write(PasteboardPayload{{{QString(Type::plainText), "meant for another window"}}});
        try {
            injection.postCommandV(PasteKeystroke::ctrlV);
            ADD_FAILURE() << "the keystroke was sent";
        } catch (const PasteInjectionError &error) {
            EXPECT_EQ(error.kind(), PasteInjectionError::Kind::focusMoved);
        }
        // A keystroke sent would have arrived by the time a key typed after
        // it does.
        ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("z")}));
        ASSERT_TRUE(waitUntil(
            [&] { return !other.lines().filter(QRegularExpression(QStringLiteral("^text:.*z$"))).isEmpty(); }));
        EXPECT_EQ(other.lines().filter(QStringLiteral("text:")), QStringList{QStringLiteral("text:z")});
        EXPECT_EQ(windows.activeWindow(), otherId->toULongLong());
    }
}

TEST_F(X11ClientsLiveTest, FocusGoesBackToTheRememberedWindowAndKnowsATerminal)
{
    const FocusClient focus = liveFocusClient(m_desktop->focus);
    X11Windows windows(*m_desktop->connection());
    const auto activeIs = [&](const std::optional<QString> &id) {
        return waitUntil([&] { return id && windows.activeWindow() == id->toULongLong(); });
    };

    HelperProcess terminal(textWindowProgram(), {QStringLiteral("Terminal"), QStringLiteral("--wm-class"),
                                                 QStringLiteral("kitty"), QStringLiteral("kitty")});
    const auto terminalId = terminal.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(activeIs(terminalId));
    focus.remember();
    EXPECT_EQ(focus.rememberedWindowPasteKeystroke(), PasteKeystroke::ctrlShiftV);

    // A window of Quorin's own (the panel) is never remembered.
    {
        QWidget own;
        own.setWindowTitle(QStringLiteral("Own"));
        own.resize(200, 100);
        own.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
        const std::optional<QString> ownId = QString::number(own.winId());
        windows.activate(own.winId());
        ASSERT_TRUE(activeIs(ownId));
        focus.remember();
        EXPECT_EQ(focus.rememberedWindowPasteKeystroke(), PasteKeystroke::ctrlShiftV);
        focus.giveBack();
        EXPECT_TRUE(activeIs(terminalId));
    }

    HelperProcess other(textWindowProgram(), {QStringLiteral("Other")});
    const auto otherId = other.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(waitForWindowManager());
    ASSERT_TRUE(activeIs(otherId));
    focus.giveBack();
    EXPECT_TRUE(activeIs(terminalId));

    focus.remember();
    windows.activate(otherId->toULongLong());
    ASSERT_TRUE(activeIs(otherId));
    EXPECT_TRUE(focus.restore(std::chrono::seconds(5)));
    EXPECT_EQ(windows.activeWindow(), terminalId->toULongLong());

    // A remembered window that has gone is skipped.
    std::optional<QString> goneId;
    {
        HelperProcess gone(textWindowProgram(), {QStringLiteral("Gone")});
        goneId = gone.waitForLine(QStringLiteral("ready "));
        ASSERT_TRUE(activeIs(goneId));
        focus.remember();
        EXPECT_EQ(focus.rememberedWindowPasteKeystroke(), PasteKeystroke::ctrlV);
    }
    ASSERT_TRUE(waitUntil([&] { return !windows.exists(goneId->toULongLong()); }));
    EXPECT_FALSE(focus.restore(std::chrono::seconds(5)));
    focus.giveBack();
    EXPECT_EQ(focus.rememberedWindowPasteKeystroke(), PasteKeystroke::ctrlV);
}

TEST_F(X11ClientsLiveTest, ModifierStateAndActivity)
{
    const ModifierStateClient modifiers = liveModifierStateClient(m_desktop);
    const MacActivityClient activity = liveMacActivityClient(m_desktop);
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(modifiers.isCommandPressed());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_FALSE(modifiers.isCommandPressed());
    EXPECT_TRUE(activity.isUserActive(3600));
    EXPECT_FALSE(activity.isUserActive(std::nan("")));
}

TEST_F(X11ClientsLiveTest, HotkeyStreamsDeclareTheDefaultAndEndWithTheirSubscription)
{
    const QString file = m_data.filePath(QStringLiteral("Quorin.conf"));
    auto hotkeys =
        std::make_shared<X11GlobalHotkeys>(ShortcutStore(std::make_shared<QSettings>(file, QSettings::IniFormat)));
    const HotkeyClient client = liveHotkeyClient(hotkeys);

    int presses = 0;
    Subscription subscription = client.events(AppShortcut::activatePanel, [&] { ++presses; });
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("shortcuts/activatePanel")).toString(),
              QStringLiteral(R"({"carbonKeyCode":9,"carbonModifiers":4608})"));
    Subscription silent = client.events(AppShortcut::nextPinboard, [] { FAIL() << "no shortcut, no press"; });
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));

    // Cancelled: the shortcut is let go, and another client can take it.
    subscription.cancel();
    {
        HelperProcess grabber(clipboardOwnerProgram(),
                              {QStringLiteral("--grab-key"), QStringLiteral("0x76"), QStringLiteral("0x41")});
        EXPECT_TRUE(grabber.waitForLine(QStringLiteral("grabbed")).has_value());
    }
    // A later stream works again.
    int later = 0;
    Subscription again = client.events(AppShortcut::activatePanel, [&] { ++later; });
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
    ASSERT_TRUE(waitUntil([&] { return later == 1; }));
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace quorin
