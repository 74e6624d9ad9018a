/*
 * Tests OnboardingWindowController. Its trust check returns the fixture's trusted flag and records
 * each call's prompt argument, and a ManualClock stands for time so tests advance polling and the
 * close delay by hand. Check Again asks with prompt true and starts a poll that asks with prompt
 * false once a second. When trust arrives, the confirmation replaces the buttons and the window
 * hides 1200 ms later, ending the poll. Later stops the poll, while closing the window from its
 * title bar leaves the poll running.
 */
#include "SettingsFeature/OnboardingWindowController.h"

#include "Core/ManualClock.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

class OnboardingTest : public ::testing::Test {
protected:
    bool trusted = false;
    QList<bool> prompts; // the prompt argument of every call
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Initialised after trusted, prompts and clock, which its lambdas and the controller need;
    // declaration order guarantees this.
    OnboardingWindowController controller{PermissionsClient{
                                              .isAccessibilityTrusted =
                                                  [this](bool prompt) {
                                                      prompts << prompt;
                                                      return trusted;
                                                  },
                                              .canPostEvents = [] { return false; },
                                              .openAccessibilitySettings = [] {},
                                          },
                                          clock};

    // Counts only the calls that asked with a prompt, leaving out the polls.
    int promptedCalls() const { return int(prompts.count(true)); }
};

TEST_F(OnboardingTest, ShownCentredOnlyWhenNotTrusted)
{
    trusted = true;
    controller.showIfNeeded();
    // When already trusted, no window is created at all.
    EXPECT_EQ(controller.window(), nullptr);

    trusted = false;
    controller.showIfNeeded();
    QDialog *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome to Quorin"));
    EXPECT_EQ(window->width(), 460);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred, give or take the frame.
    EXPECT_LE((window->geometry().center() - available.center()).manhattanLength(), 40);
    EXPECT_FALSE(controller.buttonRow()->isHidden());
    EXPECT_TRUE(controller.confirmation()->isHidden());
    // The default button is why Return triggers Check Again in the last test.
    EXPECT_TRUE(controller.checkAgainButton()->isDefault());
}

TEST_F(OnboardingTest, CheckAgainTwiceAsksTwiceAndPollsOnceUntilTrustArrivesThenCloses)
{
    controller.show();
    // Drops the calls made while showing, so only the clicks' calls are counted.
    prompts.clear();
    controller.checkAgainButton()->click();
    controller.checkAgainButton()->click();
    EXPECT_EQ(promptedCalls(), 2);
    // Two clicks, yet only one poll is running.
    EXPECT_TRUE(controller.isPolling());

    clock->advance(1s);
    EXPECT_EQ(prompts.count(false), 1); // one poll, not two
    clock->advance(1s);
    EXPECT_EQ(prompts.count(false), 2);

    trusted = true;
    // Polls fall at 1 s, 2 s and 3 s after the clicks; at 2 s + 999 ms trust has not been seen
    // yet, and the poll at 3 s sees it.
    clock->advance(999ms);
    EXPECT_FALSE(controller.model().granted());
    clock->advance(1ms);
    EXPECT_TRUE(controller.model().granted());
    EXPECT_FALSE(controller.confirmation()->isHidden());
    EXPECT_TRUE(controller.buttonRow()->isHidden());
    clock->advance(1199ms);
    EXPECT_TRUE(controller.window()->isVisible());
    clock->advance(1ms);
    // 1199 ms plus 1 ms: the window hides exactly 1200 ms after trust is seen, and the poll ends
    // with it.
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(OnboardingTest, LaterStopsThePollAndALaterCheckStartsANewOne)
{
    controller.show();
    controller.checkAgainButton()->click();
    controller.laterButton()->click();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_FALSE(controller.isPolling());
    prompts.clear();
    // Five seconds pass with no calls, so Later stopped the poll.
    clock->advance(5s);
    EXPECT_TRUE(prompts.isEmpty());

    controller.show();
    controller.checkAgainButton()->click();
    EXPECT_TRUE(controller.isPolling());
    prompts.clear();
    clock->advance(1s);
    // Exactly one unprompted poll a second after the new click.
    EXPECT_EQ(prompts, QList<bool>{false});
}

TEST_F(OnboardingTest, TheTitleBarCloseKeepsThePollAndShowFollowsWithdrawnTrust)
{
    controller.show();
    controller.checkAgainButton()->click();
    controller.window()->close();
    // A title-bar close keeps polling, unlike Later.
    EXPECT_TRUE(controller.isPolling());
    trusted = true;
    clock->advance(1s);
    EXPECT_TRUE(controller.model().granted());
    // 1200 ms after trust is seen, the poll has ended even though the window was already closed.
    clock->advance(1200ms);
    EXPECT_FALSE(controller.isPolling());

    // Withdrawn since: the buttons again.
    trusted = false;
    // show re-checks trust, so the buttons come back when trust has been withdrawn.
    controller.show();
    EXPECT_FALSE(controller.model().granted());
    EXPECT_FALSE(controller.buttonRow()->isHidden());
}

TEST_F(OnboardingTest, ReturnPressesCheckAgain)
{
    controller.show();
    prompts.clear();
    QTest::keyClick(controller.window(), Qt::Key_Return);
    // Return asks exactly once with a prompt and starts polling, as a click does.
    EXPECT_EQ(prompts, QList<bool>{true});
    EXPECT_TRUE(controller.isPolling());
}

} // namespace
} // namespace quorin::testing
