/*
 * Builds two fixed cubic Bézier easing curves and a damped spring solved in closed form.
 * springSettlingTime samples springProgress once per millisecond up to a bound set by the slowest
 * decay rate.
 */
#include "Core/EasingCurves.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace quorin::EasingCurves {

namespace {

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double angularFrequency(Spring spring)
{
    return 2 * std::numbers::pi / spring.response;
}

} // namespace

QEasingCurve easeOut()
{
    return cubicBezier(0, 0, 0.58, 1);
}

QEasingCurve easeIn()
{
    return cubicBezier(0.42, 0, 1, 1);
}

double springProgress(Spring spring, double seconds)
{
    const double omega = angularFrequency(spring);
    const double zeta = spring.dampingFraction;
    const double t = seconds;
    // The remaining displacement, 1 at the start with no initial velocity.
    double displacement = 0;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        displacement =
            std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    } else if (zeta == 1) {
        displacement = std::exp(-omega * t) * (1 + omega * t);
    } else {
        const double root = std::sqrt(zeta * zeta - 1);
        const double slow = -omega * (zeta - root);
        const double fast = -omega * (zeta + root);
        // In the overdamped case there are two real rates. This combination is 1 at t = 0 with
        // zero slope.
        displacement = (fast * std::exp(slow * t) - slow * std::exp(fast * t)) / (fast - slow);
    }
    return 1 - displacement;
}

std::chrono::milliseconds springSettlingTime(Spring spring)
{
    const double omega = angularFrequency(spring);
    const double zeta = spring.dampingFraction;
    // The envelope decays at ζω while the spring rings, at the slower root
    // beyond; well past its 0.1 % point nothing moves any more.
    const double decay = zeta <= 1 ? zeta * omega : omega * (zeta - std::sqrt(zeta * zeta - 1));
    // Allows four decay times to a factor of 1000. For response 0.5 and damping 1, ω ≈ 12.57,
    // giving ceil(4·6.908/12.57·1000) = 2199 ms.
    const auto horizon = std::lround(std::ceil(4 * std::log(1000.0) / decay * 1000));
    long settled = 0;
    for (long ms = 1; ms <= horizon; ++ms) {
        if (std::abs(1 - springProgress(spring, double(ms) / 1000)) > 0.001)
            settled = ms + 1;
    }
    return std::chrono::milliseconds(settled);
}

} // namespace quorin::EasingCurves
