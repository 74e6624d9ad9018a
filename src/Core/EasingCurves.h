#pragma once

#include <QEasingCurve>

#include <chrono>

// The timing curves of Quorin's window and view animations.
namespace quorin::EasingCurves {

// Decelerating to the end: the cubic Bézier (0, 0, 0.58, 1). Qt's OutCubic is
// a different curve.
QEasingCurve easeOut();
// Accelerating from the start: the cubic Bézier (0.42, 0, 1, 1).
QEasingCurve easeIn();

// A damped spring pulling a value to its target, starting at rest: a
// harmonic oscillator with angular frequency 2π / response and damping ratio
// dampingFraction (below 1 it overshoots and rings). Both must be positive.
struct Spring {
    double response;        // seconds
    double dampingFraction; // 1 is critically damped
};

// How far the value has gone toward the target `seconds` after release: 0 at
// the start, 1 at the target, above 1 while it overshoots.
double springProgress(Spring spring, double seconds);

// The time after which the spring stays within 0.1 % of the distance from
// its target: the length to give an animation driven by springCurve().
std::chrono::milliseconds springSettlingTime(Spring spring);

// An easing curve for an animation of springSettlingTime(spring): the
// spring's progress over that time, ending exactly at 1. The spring is a
// template argument because Qt's custom curves are plain functions.
template<Spring spring>
QEasingCurve springCurve()
{
    QEasingCurve curve;
    curve.setCustomType([](qreal t) -> qreal {
        static const double settling = std::chrono::duration<double>(springSettlingTime(spring)).count();
        if (t >= 1)
            return 1;
        return springProgress(spring, t * settling);
    });
    return curve;
}

} // namespace quorin::EasingCurves
