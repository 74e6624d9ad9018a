/*
 * Checks two pure layout helpers through table-driven cases, and SCOPED_TRACE puts each row's
 * label on any failure. Popover placement runs against a 1280 × 760 screen with an 8-pixel margin.
 * The strip helpers run with a 1280-wide viewport and 256-wide cards spaced 16 apart. They cover
 * content width, the range of live cards, centring and revealing the focused card, when a focus
 * target exists, and when a reopen jumps.
 */
#include "PanelFeature/Popovers/PopoverPlacement.h"
#include "PanelFeature/Strip/StripGeometry.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(PopoverPlacement, SitsAboveItsAnchorInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 760);
    const QSize size(252, 150);
    struct Case {
        const char *what;
        QRect anchor;
        QSize size;
        QRect expected;
    };
    // Middle case: the anchor's centre is 500 + 128 = 628, so x = 628 − 126 = 502 and y = 460 − 8
    // − 150 = 302. At the right edge, x = 1280 − 8 − 252 = 1020. Near the top, 20 − 8 − 150 falls
    // past the margin, so the popover goes 8 below the anchor's bottom: 120 + 8 = 128. With a
    // height of 700 it fits neither above nor below, so y is held at the margin.
    const std::vector<Case> cases{
        {"in the middle: centred, 8 above", QRect(500, 460, 256, 280), size, QRect(502, 302, 252, 150)},
        {"at the left edge: kept 8 inside", QRect(0, 460, 100, 280), size, QRect(8, 302, 252, 150)},
        {"at the right edge: kept 8 inside", QRect(1200, 460, 80, 280), size, QRect(1020, 302, 252, 150)},
        {"near the top: below", QRect(500, 20, 256, 100), size, QRect(502, 128, 252, 150)},
        {"room on neither side: clamped to the top", QRect(500, 100, 256, 500), QSize(252, 700),
         QRect(502, 8, 252, 700)},
        {"larger than the screen: at the top left margin", QRect(500, 300, 10, 10), QSize(1400, 900),
         QRect(8, 8, 1400, 900)},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(popoverPlacement(row.anchor, row.size, screen), row.expected);
    }
}

TEST(StripGeometry, ContentWidthAndLiveRange)
{
    using namespace StripGeometry;
    // An empty row is 0 wide rather than just its two 16-pixel ends. Otherwise the width is 16 + n
    // · 256 + (n − 1) · 16 + 16, so one card gives 288.
    EXPECT_EQ(contentWidth(0, 256), 0);
    EXPECT_EQ(contentWidth(1, 256), 288);
    EXPECT_EQ(contentWidth(5000, 256), 32 + 5000 * 256 + 4999 * 16);

    // Viewport 1280; cards 256 wide, 272 apart, starting at 16.
    struct Case {
        const char *what;
        qreal offset;
        qsizetype count;
        Range expected;
    };
    const std::vector<Case> cases{
        {"no items", 0, 0, {0, 0}},
        {"one item", 0, 1, {0, 1}},
        // Visible [0, 1280) widened to [-1280, 2560): cards whose start lies
        // before 2560 (16 + 9 · 272 = 2464; the 10th starts at 2736).
        {"5,000 at the start", 0, 5000, {0, 10}},
        // Offset 100,000: [98,720, 102,560): card 362 ends at 98,736.
        {"5,000 in the middle", 100000, 5000, {362, 377}},
        {"5,000 at the end", qreal(maximumOffset(5000, 256, 1280)), 5000, {4990, 5000}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        const Range range = liveRange(row.offset, 1280, 256, row.count);
        EXPECT_EQ(range.first, row.expected.first);
        EXPECT_EQ(range.last, row.expected.last);
    }
    // The bound the strip never exceeds: three viewports of cards, plus one.
    for (qreal offset = 0; offset < maximumOffset(5000, 256, 1280); offset += 997)
        EXPECT_LE(liveRange(offset, 1280, 256, 5000).size(), 3 * 1280 / 272 + 2);
}

TEST(StripGeometry, CentresTheFocusedCardWithinTheRow)
{
    using namespace StripGeometry;
    // Card 10 starts at 2736; centred in 1280: 2736 + 128 − 640.
    EXPECT_EQ(centredOffset(10, 256, 1280, 50), 2224);
    EXPECT_EQ(centredOffset(0, 256, 1280, 50), 0) << "the first cannot be centred";
    EXPECT_EQ(centredOffset(49, 256, 1280, 50), maximumOffset(50, 256, 1280)) << "nor the last";
    // Three cards take 32 + 3 · 256 + 2 · 16 = 832 pixels, less than 1280, so the offset stays 0.
    EXPECT_EQ(centredOffset(2, 256, 1280, 3), 0) << "a row that fits does not scroll";

    // Shown whole: card 10 spans 2736..2992, with 16 beside it.
    struct Showing {
        const char *what;
        qsizetype index;
        qreal offset;
        qreal expected;
    };
    // Card 10 ahead of the view gives 2992 + 16 − 1280 = 1728; behind the view it gives 2736 − 16
    // = 2720, which leaves the 16-pixel gap before its leading edge.
    const Showing showing[] = {
        {"already in view", 10, 2224, 2224},
        {"ahead of the view: its trailing edge comes in", 10, 0, 2992 + 16 - 1280},
        {"behind the view: its leading edge comes in", 10, 4000, 2736 - 16},
        {"the first card at the row's start", 0, 500, 0},
        {"the last card within the row", 49, 99999, qreal(maximumOffset(50, 256, 1280))},
    };
    for (const Showing &row : showing) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(offsetShowing(row.index, row.offset, 256, 1280, 50), row.expected);
    }
    EXPECT_EQ(offsetShowing(10, 0, 256, 200, 50), 2736 - 16) << "a view narrower than a card shows its leading edge";

    // A target is expected only for an index in [0, count) with the flag set; it then equals the
    // centred offset, which is 2224 for card 10.
    EXPECT_EQ(focusTarget(std::nullopt, true, 256, 1280, 50), std::nullopt);
    EXPECT_EQ(focusTarget(10, true, 256, 1280, 50), 2224.0);
    EXPECT_EQ(focusTarget(50, true, 256, 1280, 50), std::nullopt) << "past the end";
    EXPECT_EQ(focusTarget(-1, true, 256, 1280, 50), std::nullopt);
    EXPECT_EQ(focusTarget(10, false, 256, 1280, 50), std::nullopt) << "before the first showing";

    // Of these three calls, only the one with a true flag and a non-empty row jumps.
    EXPECT_TRUE(jumpsOnReopen(true, 3));
    EXPECT_FALSE(jumpsOnReopen(true, 0));
    EXPECT_FALSE(jumpsOnReopen(false, 3));
}

} // namespace
} // namespace quorin
