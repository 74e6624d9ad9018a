#pragma once

#include "Domain/Interpretation/CanonicalText.h"

namespace quorin {

// A point read from text: finite, latitude within ±90 and longitude within
// ±180 degrees.
struct DecimalDegrees {
    double latitude = 0;
    double longitude = 0;

    // Numerically: +0 equals -0.
    friend bool operator==(const DecimalDegrees &a, const DecimalDegrees &b)
    {
        return numericallyEqual(a.latitude, b.latitude) && numericallyEqual(a.longitude, b.longitude);
    }
};

inline size_t qHash(const DecimalDegrees &point, size_t seed = 0) noexcept
{
    return qHashNumeric(point.longitude, qHashNumeric(point.latitude, seed));
}

} // namespace quorin
