#include "Domain/UniversalClipboardCardPrimaryAction.h"
#include "Domain/UniversalClipboardCardThrowDirection.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using Direction = UniversalClipboardCardThrowDirection;

TEST(UniversalClipboardCard, PastesDirectlyOnlyWhenEverythingAgrees)
{
    EXPECT_TRUE(shouldDirectPasteUniversalClipboard(true, true, true, true));
    for (int missing = 0; missing < 4; ++missing) {
        bool flags[4] = {true, true, true, true};
        flags[missing] = false;
        EXPECT_FALSE(shouldDirectPasteUniversalClipboard(flags[0], flags[1], flags[2], flags[3])) << missing;
    }
}

TEST(UniversalClipboardCard, PrimaryActionByKind)
{
    for (const ContentKind kind : allContentKinds) {
        const auto expected = kind == ContentKind::image  ? UniversalClipboardCardPrimaryAction::quickLook
                              : kind == ContentKind::link ? UniversalClipboardCardPrimaryAction::openLink
                                                          : UniversalClipboardCardPrimaryAction::none;
        EXPECT_EQ(universalClipboardCardPrimaryAction(kind), expected) << int(kind);
    }
}

TEST(UniversalClipboardCard, ThrowDirectionByDistanceOrFlick)
{
    struct Case {
        double dx, dy, px, py, width;
        std::optional<Direction> expected;
    };
    const Case cases[] = {
        // A 340-point card: 68 points of travel or a flick to 129.2.
        {70, 10, 80, 0, 340, Direction::right}, // distance
        {68, 0, 0, 0, 340, Direction::right},   // exactly the distance threshold
        {67.9, 0, 0, 0, 340, std::nullopt},
        {60, 0, 140, 20, 340, Direction::right}, // flick
        {0, 0, -129.2, 0, 340, Direction::left}, // exactly the flick threshold
        {60, 0, 100, 0, 340, std::nullopt},
        {-70, 0, -80, 0, 340, Direction::left},
        {100, 100, 10, 10, 340, std::nullopt},      // diagonal: 100 is not more than 1.1 × 100
        {80, 10, -150, 150, 340, Direction::right}, // the flick is not mainly horizontal
        {100, 0, -200, 0, 340, Direction::left},    // a flick wins over the distance
        // Thresholds clamp: 84 and 140 for a wide card, 44 and 90 for a narrow one.
        {83, 0, 139, 0, 600, std::nullopt},
        {84, 0, 0, 0, 600, Direction::right},
        {0, 0, 140, 0, 600, Direction::right},
        {43, 0, 89, 0, 0, std::nullopt},
        {44, 0, 0, 0, 0, Direction::right},
        {0, 0, -90, 0, 1, Direction::left},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(universalClipboardCardThrowDirection(c.dx, c.dy, c.px, c.py, c.width), c.expected)
            << c.dx << "," << c.dy << " -> " << c.px << "," << c.py << " width " << c.width;
    }
}

} // namespace
} // namespace quorin
