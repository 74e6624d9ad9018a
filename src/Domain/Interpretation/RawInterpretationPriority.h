#pragma once

#include <QHashFunctions>

namespace quorin {

// How central a candidate's value is, in ranking order: primary and structured
// values are preferred, semantic ones are the fallback, and encoding and raw
// values survive only where the rule selects values by label.
enum class RawInterpretationPriority { primary, structured, semantic, encoding, raw };

inline size_t qHash(RawInterpretationPriority priority, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(priority), seed);
}

} // namespace quorin
