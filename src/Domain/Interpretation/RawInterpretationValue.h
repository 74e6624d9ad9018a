#pragma once

#include "Domain/Interpretation/RawInterpretationPriority.h"

#include <QString>

namespace quorin {

// One notation an interpreter produced for a candidate, with its priority.
struct RawInterpretationValue {
    QString label;
    QString display;
    RawInterpretationPriority priority = RawInterpretationPriority::primary;

    // Texts compare by canonical equivalence.
    friend bool operator==(const RawInterpretationValue &a, const RawInterpretationValue &b);
};

size_t qHash(const RawInterpretationValue &value, size_t seed = 0) noexcept;

} // namespace quorin
