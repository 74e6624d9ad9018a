#include "Core/EasingCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin {
namespace {

using namespace EasingCurves;

constexpr Spring cardSpring{0.22, 0.82};

TEST(EasingCurves, CubicBeziersMatchTheirControlPoints)
{
    // Points on the Béziers (0, 0, 0.58, 1) and (0.42, 0, 1, 1) at the curve
    // parameter 0.5: x = 0.3425, y = 0.5 and x = 0.6575, y = 0.5.
    EXPECT_NEAR(easeOut().valueForProgress(0.3425), 0.5, 0.002);
    EXPECT_NEAR(easeIn().valueForProgress(0.6575), 0.5, 0.002);
    for (const QEasingCurve &curve : {easeOut(), easeIn()}) {
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
    }
    // Not Qt's stock cubic curves.
    EXPECT_GT(std::abs(easeOut().valueForProgress(0.25) - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.25)),
              0.05);
}

TEST(EasingCurves, TheSpringOvershootsOnceAndSettles)
{
    EXPECT_DOUBLE_EQ(springProgress(cardSpring, 0), 0);
    // ζ = 0.82 overshoots by exp(-πζ/√(1-ζ²)) ≈ 1.1 %, half a damped period
    // (π / (ω √(1-ζ²)) ≈ 0.192 s) after the release.
    EXPECT_NEAR(springProgress(cardSpring, 0.1922), 1.0111, 0.0005);
    const auto settling = springSettlingTime(cardSpring);
    EXPECT_GT(settling.count(), 250);
    EXPECT_LT(settling.count(), 400);
    for (int ms = int(settling.count()); ms < 2000; ms += 7)
        EXPECT_NEAR(springProgress(cardSpring, ms / 1000.0), 1, 0.001) << ms;

    // Critically damped and overdamped springs never overshoot.
    for (const Spring spring : {Spring{0.3, 1.0}, Spring{0.3, 1.5}}) {
        for (int ms = 0; ms < 2000; ms += 5)
            EXPECT_LE(springProgress(spring, ms / 1000.0), 1.0) << ms;
        EXPECT_NEAR(springProgress(spring, std::chrono::duration<double>(springSettlingTime(spring)).count()), 1,
                    0.001);
    }
}

TEST(EasingCurves, TheSpringCurveRunsOverTheSettlingTime)
{
    const QEasingCurve curve = springCurve<cardSpring>();
    EXPECT_EQ(curve.type(), QEasingCurve::Custom);
    const double settling = std::chrono::duration<double>(springSettlingTime(cardSpring)).count();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0.5), springProgress(cardSpring, 0.5 * settling));
}

} // namespace
} // namespace quorin
