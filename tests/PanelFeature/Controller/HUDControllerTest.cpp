/*
 * Checks the copy notice. Each copy-only reason must map to its message and its second line, and
 * the headline must name the paste keystroke of the remembered window. The tests also check that
 * the window made at the first show is reused and stays 1.8 seconds after the latest show. A click
 * on the accessibility line must reach the callback current at click time, and the notice must
 * size and place itself on the screen. The fixture's focus client reads pasteKeystroke when
 * called, and the ManualClock's advance is the only way time moves.
 */
#include "PanelFeature/Controller/HUDController.h"
#include "Core/ManualClock.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;

TEST(HUDMessage, EachReasonHasItsLineAndTheFirstLineNamesThePasteKey)
{
    // Each row pairs a reason with the message HUDMessage::from must give and that message's exact
    // line; an empty name is kept as given, while nullopt picks a different sentence.
    const struct {
        CopyOnlyReason reason;
        HUDMessage message;
        const char *text;
    } cases[] = {
        {CopyOnlyReason::secureInput(QStringLiteral("Vault")), HUDMessage::secureInput(QStringLiteral("Vault")),
         "Secure input active in Vault"},
        {CopyOnlyReason::secureInput(QString()), HUDMessage::secureInput(QString()), "Secure input active in "},
        {CopyOnlyReason::secureInput(std::nullopt), HUDMessage::secureInput(std::nullopt), "Secure input is active"},
        {CopyOnlyReason::directPasteDisabled(), HUDMessage::directPasteDisabled(), "Direct Paste is off"},
        {CopyOnlyReason::noAccessibility(), HUDMessage::noAccessibility(),
         "Accessibility permission needed — click to open settings"},
        {CopyOnlyReason::focusMoved(), HUDMessage::focusMoved(), "Focus moved to another window"},
    };
    // Both the mapping and the text are checked, so a reason mapped to the wrong message fails
    // even when the text happens to match.
    for (const auto &c : cases) {
        EXPECT_EQ(HUDMessage::from(c.reason), c.message);
        EXPECT_EQ(c.message.text(), QString::fromUtf8(c.text));
    }
    // The headline depends only on the keystroke, one sentence per PasteKeystroke value.
    EXPECT_EQ(hudHeadline(PasteKeystroke::ctrlV), QStringLiteral("Copied — press Ctrl+V to paste"));
    EXPECT_EQ(hudHeadline(PasteKeystroke::ctrlShiftV), QStringLiteral("Copied — press Ctrl+Shift+V to paste"));
    EXPECT_EQ(hudHeadline(PasteKeystroke::shiftInsert), QStringLiteral("Copied — press Shift+Insert to paste"));
}

// The notice on the offscreen platform, one screen of 1280 by 800 with 40
// at the bottom taken, the pointer on it.
class HUDTest : public ::testing::Test {
protected:
    // Texts of labels that are not hidden and whose parent shows within the notice window, in
    // findChildren order, which the expectations read as first line then second.
    QStringList lines() const
    {
        QStringList texts;
        for (const QLabel *label : hud.window()->findChildren<QLabel *>()) {
            if (!label->isHidden() && label->parentWidget()->isVisibleTo(hud.window()))
                texts << label->text();
        }
        return texts;
    }
    // The first label, in findChildren order, whose text differs from the first visible line and
    // whose parent shows; nullptr when there is none, which callers guard with ASSERT_TRUE.
    QLabel *secondLine() const
    {
        const QList<QLabel *> labels = hud.window()->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() != lines().first() && label->parentWidget()->isVisibleTo(hud.window()))
                return label;
        }
        return nullptr;
    }

    // Shared with the controller, so the hide delay is counted in this clock's advances, not in
    // real time.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Returned by rememberedWindowPasteKeystroke, so changing it before a show changes that show's
    // headline.
    PasteKeystroke pasteKeystroke = PasteKeystroke::ctrlV;
    HUDController hud{
        FocusClient{
            .remember = [] {},
            .restore = [](std::chrono::milliseconds) { return false; },
            .giveBack = [] {},
            .rememberedWindowPasteKeystroke = [this] { return pasteKeystroke; },
        },
        WindowSystemClient{
            .isCompositingManagerRunning = [] { return false; },
            .keepOutOfTaskbars = [](quintptr) {},
            .watchFocus = [](quintptr, std::function<void(bool)>) { return Subscription(); },
        },
        clock,
        PanelDesktop{
            .screens =
                [] {
                    // The second rect is the visible frame, which placement measures from: its
                    // bottom is at 760.
                    return ScreenLayout{.screens = {{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)}},
                                        .primaryIndex = 0};
                },
            .pointer = [] { return QPointF(300, 300); },
            .keyboardModifiers = [] { return Qt::KeyboardModifiers(); },
        },
    };
};

TEST_F(HUDTest, TheFirstLineNamesTheKeyThatPastesInTheWindowTheUserCameFrom)
{
    // No window exists until the first show.
    EXPECT_FALSE(hud.window()) << "made at the first show";
    hud.show(HUDMessage::directPasteDisabled());
    EXPECT_EQ(lines(), (QStringList{"Copied — press Ctrl+V to paste", "Direct Paste is off"}));
    QWidget *const window = hud.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorin Copy Notice"));
    // Together with the next flag, this keeps a show from taking the focus away from the window
    // the paste key will go to.
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Changed between shows: the second headline must follow it.
    pasteKeystroke = PasteKeystroke::ctrlShiftV;
    hud.show(HUDMessage::secureInput(QStringLiteral("Vault")));
    EXPECT_EQ(hud.window(), window) << "one window, its content made anew";
    EXPECT_EQ(lines(), (QStringList{"Copied — press Ctrl+Shift+V to paste", "Secure input active in Vault"}));
}

// Trace: shows at 0 s and 1 s; the delay counts from the later one, so at 1.8 s and 2.799 s it
// still shows and at 2.8 s it hides; no timer is left pending from the first show.
TEST_F(HUDTest, ItStaysUntil1Point8SecondsAfterTheLastShow)
{
    hud.show(HUDMessage::directPasteDisabled());
    clock->advance(1s);
    hud.show(HUDMessage::noAccessibility());
    clock->advance(800ms);
    EXPECT_TRUE(hud.isShown()) << "the first show's time is up, but a newer message shows";
    clock->advance(999ms);
    EXPECT_TRUE(hud.isShown());
    clock->advance(1ms);
    EXPECT_FALSE(hud.isShown());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

// The callback is read at click time, not at show, and the click also hides the notice and leaves
// no hide timer pending.
TEST_F(HUDTest, TheAccessibilityLinkCallsTheCurrentCallbackOnceAndHides)
{
    int early = 0;
    int current = 0;
    hud.onNeedsAccessibility = [&] { ++early; };
    hud.show(HUDMessage::noAccessibility());
    hud.onNeedsAccessibility = [&] { ++current; };
    QLabel *link = secondLine();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->font().underline());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(early, 0);
    EXPECT_FALSE(hud.isShown());
    EXPECT_EQ(clock->pendingTimers(), 0);

    // Other messages have no link.
    hud.show(HUDMessage::directPasteDisabled());
    QLabel *plain = secondLine();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->font().underline());
    // A click on a plain line calls nothing and the notice stays.
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(hud.isShown());
}

// A short message fits between the 260 minimum and the 420 cap; placed at x = 640 − w/2, y = 760 −
// 380 − h, so a 300 by 64 notice sits at (490, 316).
TEST_F(HUDTest, ItIsAtLeast260By64AndALongNameWrapsAt420)
{
    hud.show(HUDMessage::directPasteDisabled());
    const QSize small = hud.window()->size();
    EXPECT_GE(small.width(), 260);
    EXPECT_LT(small.width(), 420);
    EXPECT_GE(small.height(), 64);
    // Centred, its lower edge 380 above the bottom of the visible frame.
    EXPECT_EQ(hud.window()->geometry(),
              QRect(640 - small.width() / 2, 760 - 380 - small.height(), small.width(), small.height()));

    // This name cannot fit in one line, so the width stops at the 420 cap and the height grows
    // instead.
    hud.show(HUDMessage::secureInput(QStringLiteral("A Password Manager With An Uncommonly Long Name Indeed")));
    const QSize large = hud.window()->size();
    EXPECT_EQ(large.width(), 420);
    EXPECT_GT(large.height(), small.height()) << "the long line wraps";
    for (const QLabel *label : hud.window()->findChildren<QLabel *>()) {
        if (label->parentWidget()->isVisibleTo(hud.window())) {
            // Every visible label keeps a 22 margin on the right: its right edge at 398 or less.
            EXPECT_LE(label->geometry().right(), 420 - 22);
        }
    }
}

} // namespace
} // namespace quorin
