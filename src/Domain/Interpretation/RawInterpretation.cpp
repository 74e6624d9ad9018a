/*
 * Defines equality and hashing for candidate readings, their values and their displays. Each qHash
 * mixes the same fields, in the same order, as the matching operator== compares. Texts use
 * qHashCanonical alongside canonicallyEqual, and the confidence uses qHashNumeric alongside
 * numericallyEqual, so values that compare equal hash alike.
 */
#include "Domain/Interpretation/RawInterpretation.h"

#include "Domain/Interpretation/CanonicalText.h"
#include "Domain/Interpretation/ListHashing.h"

#include <QHashFunctions>

namespace quorin {

using ::qHash;

bool operator==(const RawInterpretationValue &a, const RawInterpretationValue &b)
{
    return canonicallyEqual(a.label, b.label) && canonicallyEqual(a.display, b.display) && a.priority == b.priority;
}

size_t qHash(const RawInterpretationValue &value, size_t seed) noexcept
{
    seed = qHashCanonical(value.label, seed);
    seed = qHashCanonical(value.display, seed);
    return qHash(value.priority, seed);
}

InterpretationKind RawInterpretationDisplay::kind() const
{
    // The generic lambda builds an InterpretationKind from whichever payload the variant holds, so
    // each display case maps to the kind case with the same payload.
    return std::visit([](const auto &payload) { return InterpretationKind(payload); }, m_payload);
}

bool operator==(const RawInterpretationDisplay &a, const RawInterpretationDisplay &b)
{
    return a.payload() == b.payload();
}

size_t qHash(const RawInterpretationDisplay &display, size_t seed) noexcept
{
    // The case index is mixed in before the payload, so two cases whose payloads hash alike still
    // hash apart.
    seed = qHash(display.payload().index(), seed);
    return std::visit([seed](const auto &payload) { return qHash(payload, seed); }, display.payload());
}

bool operator==(const RawInterpretation &a, const RawInterpretation &b)
{
    return canonicallyEqual(a.sourceFormat, b.sourceFormat) && numericallyEqual(a.confidence, b.confidence)
           && canonicallyEqual(a.headline, b.headline) && a.values == b.values && a.richDisplay == b.richDisplay
           && canonicallyEqual(a.notice, b.notice);
}

size_t qHash(const RawInterpretation &interpretation, size_t seed) noexcept
{
    seed = qHashCanonical(interpretation.sourceFormat, seed);
    // The numeric hash pairs with numericallyEqual, keeping the hash consistent with how the
    // confidence compares.
    seed = qHashNumeric(interpretation.confidence, seed);
    seed = qHashCanonical(interpretation.headline, seed);
    seed = qHashList(interpretation.values, seed);
    // The presence flag is mixed first, so an absent display and a present one stay apart even
    // before the payload is hashed.
    seed = qHash(interpretation.richDisplay.has_value(), seed);
    if (interpretation.richDisplay)
        seed = qHash(*interpretation.richDisplay, seed);
    return qHashCanonical(interpretation.notice, seed);
}

} // namespace quorin
