/*
 * Tests RemoteCopyOverlayPresenter's timing, replacement and placement without a real window or
 * timer. A FakeWindow writes frames, opacity, visibility and each requested animation into a
 * shared WindowLog, and a ManualClock drives the dismissal timer. Animations never finish by
 * themselves: a test calls finishSlide to apply the latest slide and run its completion, so it
 * controls the order of slide-in, timer and slide-out. Screens and pointer are plain fields that
 * the presenter reads through callbacks on each use, so a test can move the pointer or change the
 * screens between shows.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayPresenter.h"

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayFixture.h"
#include "Core/EasingCurves.h"
#include "Core/ManualClock.h"
#include "ScreenGeometry/ScreenGeometry.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace quorin {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Direction = UniversalClipboardCardThrowDirection;

// What the presenter did to its window, with the slides left for the test
// to finish.
struct WindowLog {
    // One requested animation, kept together with its completion so the test decides when it ends.
    struct Slide {
        QRectF frame;
        double opacity;
        std::chrono::milliseconds duration;
        QEasingCurve curve;
        std::function<void()> completion;
    };
    QRectF frame;
    double opacity = 1;
    bool visible = false;
    int windowsMade = 0;
    int views = 0;
    // QPointer becomes null when the view is destroyed, which happens when the next setView
    // replaces it.
    QPointer<RemoteCopyOverlayView> view;
    std::vector<Slide> slides;

    // Ends the latest slide as the window would.
    void finishSlide()
    {
        // Copies the slide first, because running the completion may request a new slide and
        // reallocate the vector. At least one slide must already be recorded, since back() on an
        // empty vector is undefined.
        const Slide slide = slides.back();
        frame = slide.frame;
        opacity = slide.opacity;
        if (slide.completion)
            slide.completion();
    }
};

class FakeWindow final : public RemoteCopyOverlayWindowDriver {
public:
    // Counts windows so tests can show that one window is reused for every card.
    explicit FakeWindow(std::shared_ptr<WindowLog> log) : m_log(std::move(log)) { ++m_log->windowsMade; }

    // Assigning to m_view destroys the previous view before the log points at the new one.
    void setView(std::unique_ptr<RemoteCopyOverlayView> view) override
    {
        ++m_log->views;
        m_view = std::move(view);
        m_log->view = m_view.get();
    }
    QRectF frame() const override { return m_log->frame; }
    void setFrame(const QRectF &frame) override { m_log->frame = frame; }
    void setOpacity(double opacity) override { m_log->opacity = opacity; }
    // Only records the request, so frame and opacity keep their current values until finishSlide
    // applies them.
    void animate(const QRectF &frame, double opacity, std::chrono::milliseconds duration, const QEasingCurve &curve,
                 std::function<void()> completion) override
    {
        m_log->slides.push_back({frame, opacity, duration, curve, std::move(completion)});
    }
    void orderFrontWithoutActivating() override { m_log->visible = true; }
    void orderOut() override { m_log->visible = false; }

private:
    std::shared_ptr<WindowLog> m_log;
    std::unique_ptr<RemoteCopyOverlayView> m_view;
};

// One 1280 × 800 screen whose bottom 40 pixels hold a panel.
const ScreenLayout oneScreen{.screens = {{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)}}, .primaryIndex = 0};

class PresenterTest : public ::testing::Test {
protected:
    // Link lookups are disabled and there is no pool, so no link work runs, and the source label
    // is fixed. Every window that makeWindow creates shares this fixture's log.
    std::shared_ptr<RemoteCopyOverlayPresenter> makePresenter()
    {
        return RemoteCopyOverlayPresenter::make({
            .actions = card.services(),
            .linkMetadata = LinkMetadataClient::disabled(),
            .lookupPool = nullptr,
            .sourceLabel = [](const std::optional<QString> &) { return QStringLiteral("From another device"); },
            .clock = clock,
            .makeWindow = [log = log] { return std::make_unique<FakeWindow>(log); },
            .screens = [this] { return screens; },
            .pointer = [this] { return pointer; },
            .startDrag = {},
        });
    }

    // Where a card of the shown card's height rests.
    QRectF restingFrame() const
    {
        // Uses the first slide's size, which is the slide-in target, so at least one show must
        // have happened.
        return ScreenGeometry::remoteCopyOverlayFrame(screens, pointer, log->slides.front().frame.size());
    }
    bool slidingOutAt(Direction direction) const
    {
        const WindowLog::Slide &slide = log->slides.back();
        // A slide-out is recognised as a 140 ms fade to 0 towards the offscreen frame on the given
        // side of the resting frame.
        return slide.opacity == 0 && slide.duration == 140ms
               && slide.frame == ScreenGeometry::remoteCopyOverlayOffscreenFrame(screens, direction, restingFrame());
    }

    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const std::shared_ptr<WindowLog> log = std::make_shared<WindowLog>();
    ScreenLayout screens = oneScreen;
    QPointF pointer{100, 100};
    CardServices card;
};

TEST_F(PresenterTest, AnUntouchedCardSlidesInStaysSixSecondsAndSlidesOut)
{
    const auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("Hello")));
    ASSERT_EQ(log->slides.size(), 1u);
    const WindowLog::Slide &in = log->slides.front();
    // In from just beyond the right edge, transparent, to 18 from the right
    // and bottom edges of the visible frame.
    EXPECT_EQ(in.frame.width(), 340);
    EXPECT_GE(in.frame.height(), 84);
    EXPECT_EQ(in.frame.right(), 1280 - 18);
    EXPECT_EQ(in.frame.bottom(), 760 - 18);
    // Before the slide-in, the window is placed offscreen to the right of its target, made
    // transparent, and ordered front.
    EXPECT_EQ(log->frame, ScreenGeometry::remoteCopyOverlayOffscreenFrame(screens, Direction::right, in.frame));
    EXPECT_EQ(log->opacity, 0);
    EXPECT_TRUE(log->visible);
    EXPECT_EQ(in.opacity, 1);
    EXPECT_EQ(in.duration, 180ms);
    EXPECT_EQ(in.curve, EasingCurves::easeOut());
    log->finishSlide();

    // At 5999 ms there is still only the slide-in; the next millisecond adds the slide-out, so the
    // card stays exactly 6000 ms.
    clock->advance(5999ms);
    EXPECT_EQ(log->slides.size(), 1u);
    clock->advance(1ms);
    ASSERT_EQ(log->slides.size(), 2u);
    EXPECT_TRUE(slidingOutAt(Direction::right));
    EXPECT_EQ(log->slides.back().curve, EasingCurves::easeIn());
    // The window stays visible through the slide-out and is ordered out only when that slide's
    // completion runs.
    EXPECT_TRUE(log->visible);
    log->finishSlide();
    EXPECT_FALSE(log->visible);
    EXPECT_EQ(log->windowsMade, 1);
}

TEST_F(PresenterTest, TheTimerWaitsWhileThePointerRestsOnTheCard)
{
    const auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("Hello")));
    clock->advance(4s);
    // Entering stops the countdown at 4 s. Leaving does not resume the remaining 2 s; it starts a
    // fresh six seconds.
    presenter->hoverChanged(true);
    clock->advance(6s);
    EXPECT_EQ(log->slides.size(), 1u) << "no dismissal while the pointer stays";
    presenter->hoverChanged(false);
    // A full six seconds from the leave at 10 s: the slide-out starts at 16 s.
    clock->advance(5999ms);
    EXPECT_EQ(log->slides.size(), 1u);
    clock->advance(1ms);
    EXPECT_EQ(log->slides.size(), 2u);
    EXPECT_TRUE(slidingOutAt(Direction::right));
}

TEST_F(PresenterTest, ACardUnderTheRestingPointerWaitsForItToLeave)
{
    const auto presenter = makePresenter();
    // Puts the pointer 10 px inside the card's resting bottom-right corner, so the card appears
    // under it.
    pointer = QPointF(1280 - 18 - 10, 760 - 18 - 10);
    presenter->show(textRequest(QStringLiteral("Hello")));
    EXPECT_TRUE(presenter->pointerIsInside());
    // No timer is armed while the pointer is inside, so even 60 s passes without a slide-out until
    // the leave.
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(60s);
    EXPECT_EQ(log->slides.size(), 1u);
    presenter->hoverChanged(false);
    clock->advance(6s);
    EXPECT_EQ(log->slides.size(), 2u);
}

TEST_F(PresenterTest, ASecondCardReplacesTheFirstAndItsTimer)
{
    const auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("first")));
    log->finishSlide();
    clock->advance(3s);
    presenter->show(textRequest(QStringLiteral("second")));
    // The second show reuses the window but installs a new view, so views counts 2.
    EXPECT_EQ(log->windowsMade, 1);
    EXPECT_EQ(log->views, 2);
    ASSERT_EQ(log->slides.size(), 2u);
    EXPECT_EQ(log->slides.back().duration, 180ms) << "it slides in again from the right";
    EXPECT_EQ(log->opacity, 0);
    log->finishSlide();
    clock->advance(3s);
    // The first card would have timed out at 6 s; the second, shown at 3 s, slides out only at 9
    // s, and no timer is left afterwards.
    EXPECT_EQ(log->slides.size(), 2u) << "the first card's timer never closes the second";
    clock->advance(3s);
    EXPECT_EQ(log->slides.size(), 3u);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(PresenterTest, ACardShownDuringASlideOutStaysUp)
{
    const auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("first")));
    log->finishSlide();
    clock->advance(6s);
    ASSERT_EQ(log->slides.size(), 2u);
    // Keeps the first card's slide-out completion so it can run after the second show.
    const std::function<void()> leaving = log->slides.back().completion;
    clock->advance(50ms);
    presenter->show(textRequest(QStringLiteral("second")));
    // The older slide-out ends after the new card was shown.
    leaving();
    // The stale completion must not order out the window that now shows the second card.
    EXPECT_TRUE(log->visible);
    log->finishSlide();
    EXPECT_TRUE(log->visible);
}

TEST_F(PresenterTest, AThrowLeavesOnItsSideAndCloseOnTheRight)
{
    const auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("Hello")));
    log->finishSlide();
    // Thrown by the card's own gesture: 80 px to the left.
    RemoteCopyOverlayView &view = *log->view;
    // Press and release carry the left button, while a move reports it only as held.
    const auto mouse = [&view](QEvent::Type type, QPointF position, quint64 milliseconds) {
        QMouseEvent event(type, position, view.mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(milliseconds);
        QApplication::sendEvent(&view, &event);
    };
    // 80 px to the left over a full second: too slow for a flick, so this is a throw by distance.
    mouse(QEvent::MouseButtonPress, {200, 40}, 0);
    mouse(QEvent::MouseMove, {120, 42}, 500);
    mouse(QEvent::MouseButtonRelease, {120, 42}, 1000);
    ASSERT_EQ(log->slides.size(), 2u);
    EXPECT_TRUE(slidingOutAt(Direction::left));
    // A throw cancels the dismissal timer.
    EXPECT_EQ(clock->pendingTimers(), 0);

    presenter->show(textRequest(QStringLiteral("again")));
    log->finishSlide();
    // Closing through the card's own actions slides out to the right.
    log->view->actions()->close();
    EXPECT_TRUE(slidingOutAt(Direction::right));

    presenter->show(textRequest(QStringLiteral("deleted")));
    log->finishSlide();
    // Deleting goes through the services' onDeleteItem before the card slides out to the right.
    log->view->actions()->deleteItem();
    EXPECT_TRUE(slidingOutAt(Direction::right));
    EXPECT_TRUE(card.record().events.first().startsWith(QStringLiteral("delete ")));
}

TEST_F(PresenterTest, TheCardsOperationsDoNothingOnceThePresenterIsGone)
{
    auto presenter = makePresenter();
    presenter->show(textRequest(QStringLiteral("Hello")));
    const std::shared_ptr<RemoteCopyOverlayActions> actions = log->view->actions();
    const std::function<void()> slideIn = log->slides.back().completion;
    // Drops the only owner of the presenter. Afterwards the view's actions must neither request
    // slides nor arm timers, so the count stays at the slide-in alone.
    presenter.reset();
    actions->close();
    actions->throwCard(Direction::left);
    clock->advance(10s);
    EXPECT_EQ(log->slides.size(), 1u);
}

TEST_F(PresenterTest, TheCardComesUpOnTheScreenUnderThePointer)
{
    screens = ScreenLayout{
        .screens = {{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)},
                    {QRectF(1280, 0, 1920, 1080), QRectF(1280, 0, 1920, 1050)}},
        .primaryIndex = 0,
    };
    const auto presenter = makePresenter();
    const auto restsAt = [&](QPointF where) {
        pointer = where;
        presenter->show(textRequest(QStringLiteral("Hello")));
        const QRectF frame = log->slides.back().frame;
        return QPointF(frame.right(), frame.bottom());
    };
    // With the pointer on the second screen, the card rests 18 px inside that screen's visible
    // bottom-right corner: x = 1280 + 1920 = 3200, y = 1050.
    EXPECT_EQ(restsAt({2000, 500}), QPointF(3200 - 18, 1050 - 18));
    EXPECT_EQ(restsAt({-50, 5000}), QPointF(1280 - 18, 760 - 18)) << "outside every screen: the primary";
    screens = ScreenLayout{};
    // With no screens at all, the card is placed as if on a 1440 × 900 area at the origin.
    EXPECT_EQ(restsAt({100, 100}), QPointF(1440 - 18, 900 - 18)) << "no screen at all";
}

} // namespace
} // namespace quorin
