/*
 * Tests the ScreenGeometry helpers that place overlay windows on a multi-screen layout. They flip
 * frames around the primary screen's height, rest the remote-copy card in a corner and slide it
 * off its screen, and place a bottom panel and a centred notice. A shared layout of three screens,
 * each with a full frame and a smaller visible frame, feeds most cases. The pointer-based helpers
 * pick the screen under the pointer, then the primary, then the first, and assume 1440 by 900 when
 * there is no screen at all.
 */
#include "ScreenGeometry/ScreenGeometry.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using Direction = UniversalClipboardCardThrowDirection;
using namespace ScreenGeometry;

// Two screens side by side, the second taller and primary, each with a panel
// at the bottom; a third one above the first.
const ScreenLayout layout{
    .screens =
        {
            {QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 760)},
            {QRectF(1280, 0, 1920, 1200), QRectF(1280, 30, 1920, 1140)},
            {QRectF(0, -800, 1280, 800), QRectF(0, -800, 1280, 800)},
        },
    .primaryIndex = 1,
};

TEST(ScreenGeometry, FlipsAroundTheMainScreensBottomEdge)
{
    const QRectF frame(10, 20, 300, 100);
    // Flipping mirrors y across the primary screen's full height: 1200 - 20 - 100 = 1080, so the
    // new top is the old bottom's distance from that edge.
    EXPECT_EQ(flipped(frame, layout), QRectF(10, 1200 - 20 - 100, 300, 100));
    // Flipping is its own inverse, so applying it twice restores the frame.
    EXPECT_EQ(flipped(flipped(frame, layout), layout), frame);
    // With no screens the height used is 900.
    EXPECT_EQ(flipped(frame, ScreenLayout{}), QRectF(10, 900 - 20 - 100, 300, 100));
}

TEST(ScreenGeometry, TheCardRestsOnTheScreenUnderThePointer)
{
    // For the second screen the visible right edge is 1280 + 1920 = 3200 and its bottom 30 + 1140
    // = 1170. The card there lands at x 3200 - 18 - 340 = 2842 and y 1170 - 18 - 96 = 1056.
    const QSizeF size(340, 96);
    const struct {
        const char *where;
        ScreenLayout screens;
        QPointF pointer;
        QRectF expected;
    } cases[] = {
        // 18 from the right and bottom edges of the visible frame.
        {"first screen", layout, QPointF(100, 100), QRectF(1280 - 18 - 340, 760 - 18 - 96, 340, 96)},
        {"second screen", layout, QPointF(1500, 900), QRectF(3200 - 18 - 340, 1170 - 18 - 96, 340, 96)},
        {"screen above", layout, QPointF(10, -10), QRectF(1280 - 18 - 340, -18 - 96, 340, 96)},
        // A right or bottom edge belongs to the next screen.
        {"on the shared edge", layout, QPointF(1280, 10), QRectF(3200 - 18 - 340, 1170 - 18 - 96, 340, 96)},
        {"outside every screen: the primary", layout, QPointF(-500, 5000),
         QRectF(3200 - 18 - 340, 1170 - 18 - 96, 340, 96)},
        {"no primary: the first", ScreenLayout{.screens = layout.screens, .primaryIndex = std::nullopt},
         QPointF(-500, 5000), QRectF(1280 - 18 - 340, 760 - 18 - 96, 340, 96)},
        {"no screen at all: 1440 by 900", ScreenLayout{}, QPointF(100, 100),
         QRectF(1440 - 18 - 340, 900 - 18 - 96, 340, 96)},
    };
    // The label names the failing row, since one loop covers every pointer position.
    for (const auto &c : cases)
        EXPECT_EQ(remoteCopyOverlayFrame(c.screens, c.pointer, size), c.expected) << c.where;
}

TEST(ScreenGeometry, OffscreenFramesLieBeyondTheVisibleFrameOfTheCardsScreen)
{
    // onSecond is the card's resting frame on the second screen, from the placement above.
    const QRectF onSecond(2842, 1056, 340, 96);
    // Sliding right puts the frame 12 past the visible right edge, 3200 + 12 = 3212. Sliding left
    // puts its right edge 12 before the visible left edge, 1280 - 340 - 12 = 928; y is kept.
    EXPECT_EQ(remoteCopyOverlayOffscreenFrame(layout, Direction::right, onSecond), QRectF(3212, 1056, 340, 96));
    EXPECT_EQ(remoteCopyOverlayOffscreenFrame(layout, Direction::left, onSecond),
              QRectF(1280 - 340 - 12, 1056, 340, 96));
    // The first screen the frame overlaps counts, in list order.
    const QRectF acrossTheEdge(1200, 500, 340, 96);
    // This frame spans x 1200 to 1540, overlapping the first and second screens. The first wins,
    // so the card slides to the right edge 1280 plus 12 = 1292.
    EXPECT_EQ(remoteCopyOverlayOffscreenFrame(layout, Direction::right, acrossTheEdge), QRectF(1292, 500, 340, 96));
    // Off every screen (the card already slid out): the primary screen.
    EXPECT_EQ(remoteCopyOverlayOffscreenFrame(layout, Direction::right, QRectF(5000, 500, 340, 96)),
              QRectF(3212, 500, 340, 96));
    // With no screens the 1440 by 900 fallback starts at x 0, so sliding left gives -340 - 12 =
    // -352.
    EXPECT_EQ(remoteCopyOverlayOffscreenFrame(ScreenLayout{}, Direction::left, QRectF(1082, 786, 340, 96)),
              QRectF(-352, 786, 340, 96));
}

TEST(ScreenGeometry, ThePanelSitsOnTheBottomOfTheVisibleFrameUnderThePointer)
{
    // Same screens with primaryIndex cleared, forcing the fallback to the first screen.
    const ScreenLayout noPrimary{.screens = layout.screens, .primaryIndex = std::nullopt};
    const struct {
        const char *where;
        ScreenLayout screens;
        QPointF pointer;
        QRectF visible; // the expected screen's visible frame
    } cases[] = {
        {"first screen, above its bottom panel", layout, QPointF(100, 790), QRectF(0, 0, 1280, 760)},
        {"second screen, taller", layout, QPointF(1500, 900), QRectF(1280, 30, 1920, 1140)},
        {"screen above", layout, QPointF(10, -10), QRectF(0, -800, 1280, 800)},
        {"outside every screen: the primary", layout, QPointF(-500, 5000), QRectF(1280, 30, 1920, 1140)},
        {"no primary: the first", noPrimary, QPointF(-500, 5000), QRectF(0, 0, 1280, 760)},
        {"no screen at all: 1440 by 900", ScreenLayout{}, QPointF(100, 100), QRectF(0, 0, 1440, 900)},
    };
    // Two heights show the frames follow the height passed in. In the first row the pointer's y
    // 790 is below the visible bottom 760 but inside the full frame, so the screen is still chosen
    // by the full frame.
    for (const double height : {360.0, 380.0}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.where);
            // end rests on the visible bottom, e.g. the first screen's y is 760 - 360 = 400. start
            // is the same frame one height lower, and panelSlideOutFrame must map end to start.
            const PanelFrames frames = panelFrames(c.screens, c.pointer, height);
            EXPECT_EQ(frames.end, QRectF(c.visible.x(), c.visible.bottom() - height, c.visible.width(), height));
            EXPECT_EQ(frames.start, frames.end.translated(0, height));
            EXPECT_EQ(panelSlideOutFrame(frames.end), frames.start);
        }
    }
}

TEST(ScreenGeometry, TheNoticeIsCentredAndLifted380AboveTheVisibleBottom)
{
    const QSizeF size(260, 64);
    // x centres on the visible frame, 1280 / 2 = 640 minus half the width 130. The notice's bottom
    // sits 380 above the visible bottom: 760 - 380 - 64 = 316.
    EXPECT_EQ(hudFrame(layout, QPointF(100, 100), size), QRectF(640 - 130, 760 - 380 - 64, 260, 64));
    EXPECT_EQ(hudFrame(layout, QPointF(2000, 10), size), QRectF(2240 - 130, 1170 - 380 - 64, 260, 64));
    // A pointer off every screen falls back to the primary, whose visible centre is 1280 + 1920 /
    // 2 = 2240.
    EXPECT_EQ(hudFrame(layout, QPointF(-1, -1000), QSizeF(420, 90)), QRectF(2240 - 210, 1170 - 380 - 90, 420, 90));
    // With no screens the 1440 by 900 fallback gives a centre of 720.
    EXPECT_EQ(hudFrame(ScreenLayout{}, QPointF(0, 0), size), QRectF(720 - 130, 900 - 380 - 64, 260, 64));
}

} // namespace
} // namespace quorin
