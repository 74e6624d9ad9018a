#pragma once

#include "Domain/Interpretation/DecimalDegrees.h"
#include "Domain/Interpretation/Interpretation.h"

#include <QStringView>

#include <optional>

namespace quorin {

// Quorin's own interpreter: a colour ("Color": Hex, RGB and HSL values, kind
// color) or else a pair of decimal-degree coordinates ("Coordinates": one
// Decimal value, kind map), passed through the rule table. A colour counts
// only when written with "#", "0x"/"0X" or as rgb(), rgba(), hsl() or hsla():
// a bare "123" or "bad" is a number or a word far more often than a colour.
// Nothing for any other text. Pure; any thread.
std::optional<Interpretation> nativeInterpretation(QStringView text);

// "lat, lon" in decimal degrees: the text trimmed, exactly one comma, each
// side trimmed of spaces and tabs (not line breaks) and read whole as a C
// number; both finite, |lat| <= 90 and |lon| <= 180. Three digits written
// straight after the comma ("1,000", "90,180") are digit grouping, not a
// longitude, and give nothing. Pure.
std::optional<DecimalDegrees> parseDecimalDegrees(QStringView text);

// A coordinate as the Decimal value writes it: the shortest text that reads
// back as the same double, positional with a fractional part from 0.0001 up
// ("45.0", "-74.006"), exponent form below ("1e-05"), "0.0" and "-0.0" for
// the zeros.
QString formatCoordinate(double degrees);

} // namespace quorin
