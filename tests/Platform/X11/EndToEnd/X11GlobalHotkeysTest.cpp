#include "Platform/X11/X11GlobalHotkeys.h"
#include "Core/Logging.h"
#include "support/LogCapture.h"
#include "support/X11TestSupport.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace quorin::testing;

const StoredShortcut superShiftV{9, 4608};
const StoredShortcut superShiftN{0x2D, 4608};

class X11GlobalHotkeysTest : public ::testing::Test {
protected:
    std::shared_ptr<QSettings> settings()
    {
        return std::make_shared<QSettings>(m_folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat);
    }
    static bool xdotool(const QStringList &arguments)
    {
        return runTool(QStringLiteral("xdotool"), arguments).has_value();
    }

    QTemporaryDir m_folder;
};

TEST_F(X11GlobalHotkeysTest, EachPressReachesEverySubscriberOnce)
{
    X11GlobalHotkeys hotkeys{ShortcutStore(settings())};
    hotkeys.declare(QStringLiteral("activatePanel"), superShiftV);
    hotkeys.declare(QStringLiteral("nextPinboard"), std::nullopt);
    EXPECT_EQ(settings()->value(QStringLiteral("shortcuts/activatePanel")).toString(), superShiftV.toJson());
    EXPECT_FALSE(settings()->contains(QStringLiteral("shortcuts/nextPinboard")));

    int first = 0, second = 0, sentinel = 0;
    auto firstSubscription = hotkeys.subscribe(QStringLiteral("activatePanel"), [&] { ++first; });
    auto secondSubscription = hotkeys.subscribe(QStringLiteral("activatePanel"), [&] { ++second; });
    // A shortcut recorded while running is grabbed at once. Its presses mark
    // the end of each step: X delivers key events in order, so once the
    // sentinel has arrived every earlier press has too.
    auto sentinelSubscription = hotkeys.subscribe(QStringLiteral("nextPinboard"), [&] { ++sentinel; });
    hotkeys.setShortcut(QStringLiteral("nextPinboard"), superShiftN);
    ASSERT_TRUE(hotkeys.takenNames().isEmpty());

    const auto step = [&](const QStringList &keys) {
        ASSERT_TRUE(xdotool(keys));
        const int expected = sentinel + 1;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+n")}));
        ASSERT_TRUE(waitUntil([&] { return sentinel == expected; }));
    };

    step({QStringLiteral("key"), QStringLiteral("super+shift+v")});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Held for a second: the server repeats the key, the subscribers hear one press.
    step({QStringLiteral("keydown"), QStringLiteral("super+shift+v"), QStringLiteral("sleep"), QStringLiteral("1"),
          QStringLiteral("keyup"), QStringLiteral("super+shift+v")});
    EXPECT_EQ(first, 2);

    // With NumLock on.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    step({QStringLiteral("key"), QStringLiteral("super+shift+v")});
    EXPECT_EQ(first, 3);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));

    // Other modifiers are another shortcut.
    step({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")});
    EXPECT_EQ(first, 3);

    // The shortcut stays grabbed while one subscriber is left.
    secondSubscription.cancel();
    step({QStringLiteral("key"), QStringLiteral("super+shift+v")});
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 3);
}

TEST_F(X11GlobalHotkeysTest, ShortcutHeldByAnotherClientIsReportedTaken)
{
    auto helper = std::make_unique<HelperProcess>(
        clipboardOwnerProgram(),
        QStringList{QStringLiteral("--grab-key"), QStringLiteral("0x76"), QStringLiteral("0x41")});
    ASSERT_TRUE(helper->waitForLine(QStringLiteral("grabbed")));

    // Its debug line, once: not again for each shortcut subscribed to
    // after it, nor on a reload that finds it still taken.
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.hotkeys.debug=true"));
    const auto debugOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LogCapture log(lcHotkeys());
    X11GlobalHotkeys hotkeys{ShortcutStore(settings())};
    int takenChanges = 0;
    QObject::connect(&hotkeys, &X11GlobalHotkeys::takenChanged, [&] { ++takenChanges; });
    hotkeys.declare(QStringLiteral("activatePanel"), superShiftV);
    hotkeys.declare(QStringLiteral("nextPinboard"), superShiftN);
    auto subscription = hotkeys.subscribe(QStringLiteral("activatePanel"), [] {});
    auto next = hotkeys.subscribe(QStringLiteral("nextPinboard"), [] {});
    hotkeys.reload();

    EXPECT_TRUE(hotkeys.isTaken(QStringLiteral("activatePanel")));
    EXPECT_FALSE(hotkeys.isTaken(QStringLiteral("nextPinboard")));
    EXPECT_EQ(takenChanges, 1);
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Super+Shift+V"))) << messages.front().toStdString();
    EXPECT_TRUE(messages.front().contains(QStringLiteral("taken")));

    // Once the other client lets go, grabbing again succeeds.
    helper.reset();
    hotkeys.reload();
    EXPECT_FALSE(hotkeys.isTaken(QStringLiteral("activatePanel")));
    EXPECT_EQ(takenChanges, 2);
}

} // namespace
} // namespace quorin
