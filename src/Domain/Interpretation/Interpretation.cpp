/*
 * Defines equality and hashing for interpretations, their kind payloads and their value rows, and
 * works out which rows can be acted on. Each qHash feeds in exactly the fields that the matching
 * operator== compares. Doubles pair numericallyEqual with qHashNumeric, texts pair
 * canonicallyEqual with qHashCanonical, and lists are compared and hashed element by element.
 */
#include "Domain/Interpretation/Interpretation.h"

#include "Domain/Interpretation/CanonicalText.h"
#include "Domain/Interpretation/ListHashing.h"

#include <QHashFunctions>

namespace quorin {

using ::qHash;

bool operator==(const InterpretationKind::Map &a, const InterpretationKind::Map &b)
{
    return numericallyEqual(a.latitude, b.latitude) && numericallyEqual(a.longitude, b.longitude)
           && canonicallyEqual(a.label, b.label);
}

bool operator==(const InterpretationKind::Color &a, const InterpretationKind::Color &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool operator==(const InterpretationKind::Timestamp &a, const InterpretationKind::Timestamp &b)
{
    return a.epochMillis == b.epochMillis && canonicallyEqual(a.iso, b.iso) && canonicallyEqual(a.relative, b.relative);
}

bool operator==(const InterpretationKind::KeyValue &a, const InterpretationKind::KeyValue &b)
{
    return a.values == b.values;
}

bool operator==(const InterpretationKind::Plain &, const InterpretationKind::Plain &)
{
    return true;
}

size_t qHash(const InterpretationKind::Map &map, size_t seed) noexcept
{
    seed = qHashNumeric(map.latitude, seed);
    seed = qHashNumeric(map.longitude, seed);
    return qHashCanonical(map.label, seed);
}

size_t qHash(const InterpretationKind::Color &color, size_t seed) noexcept
{
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}

size_t qHash(const InterpretationKind::Timestamp &timestamp, size_t seed) noexcept
{
    // This unqualified call reaches the global integer overload through the using-declaration
    // above; without it, the quorin overloads would hide that overload.
    seed = qHash(timestamp.epochMillis, seed);
    seed = qHashCanonical(timestamp.iso, seed);
    return qHashCanonical(timestamp.relative, seed);
}

size_t qHash(const InterpretationKind::KeyValue &keyValue, size_t seed) noexcept
{
    return qHashList(keyValue.values, seed);
}

size_t qHash(const InterpretationKind::Plain &, size_t seed) noexcept
{
    // The empty case adds nothing, since the kind's hash has already mixed in the case index.
    return seed;
}

bool operator==(const InterpretationValue &a, const InterpretationValue &b)
{
    return canonicallyEqual(a.label, b.label) && canonicallyEqual(a.display, b.display);
}

size_t qHash(const InterpretationValue &value, size_t seed) noexcept
{
    return qHashCanonical(value.display, qHashCanonical(value.label, seed));
}

bool operator==(const InterpretationKind &a, const InterpretationKind &b)
{
    return a.payload() == b.payload();
}

size_t qHash(const InterpretationKind &kind, size_t seed) noexcept
{
    // The variant index goes in first. Kinds of different cases therefore hash differently even
    // where their payload hashes would coincide; Plain, for instance, returns the seed unchanged.
    seed = qHash(kind.payload().index(), seed);
    // The lambda picks the per-case qHash overload for whichever case the kind holds.
    return std::visit([seed](const auto &payload) { return qHash(payload, seed); }, kind.payload());
}

QList<InterpretationValue> Interpretation::actionableValues() const
{
    if (const auto *timestamp = kind.as<InterpretationKind::Timestamp>())
        return {{QStringLiteral("ISO"), timestamp->iso}};
    if (const auto *keyValue = kind.as<InterpretationKind::KeyValue>())
        return keyValue->values;
    return values;
}

bool operator==(const Interpretation &a, const Interpretation &b)
{
    // Kinds compare by case and then by payload. Value rows compare only by their label and
    // display text.
    return canonicallyEqual(a.sourceFormat, b.sourceFormat) && numericallyEqual(a.confidence, b.confidence)
           && canonicallyEqual(a.headline, b.headline) && a.kind == b.kind && a.values == b.values
           && canonicallyEqual(a.notice, b.notice);
}

size_t qHash(const Interpretation &interpretation, size_t seed) noexcept
{
    // Fields are chained in the same order as the equality test, each hash seeding the next.
    seed = qHashCanonical(interpretation.sourceFormat, seed);
    seed = qHashNumeric(interpretation.confidence, seed);
    seed = qHashCanonical(interpretation.headline, seed);
    seed = qHash(interpretation.kind, seed);
    seed = qHashList(interpretation.values, seed);
    return qHashCanonical(interpretation.notice, seed);
}

} // namespace quorin
