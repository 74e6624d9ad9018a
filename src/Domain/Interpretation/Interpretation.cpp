#include "Domain/Interpretation/Interpretation.h"

#include "Domain/Interpretation/CanonicalText.h"

#include <QHashFunctions>

namespace quorin {

using ::qHash;

namespace {

bool equalOptionalText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

size_t hashOptionalText(const std::optional<QString> &text, size_t seed)
{
    seed = qHash(text.has_value(), seed);
    return text ? qHashCanonical(*text, seed) : seed;
}

template<typename T>
bool equalLists(const QList<T> &a, const QList<T> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template<typename T>
size_t hashList(const QList<T> &list, size_t seed)
{
    seed = qHash(list.size(), seed);
    for (const T &element : list)
        seed = qHash(element, seed);
    return seed;
}

bool equalPayloads(const InterpretationKind::Map &a, const InterpretationKind::Map &b)
{
    return numericallyEqual(a.latitude, b.latitude) && numericallyEqual(a.longitude, b.longitude)
           && equalOptionalText(a.label, b.label);
}

bool equalPayloads(const InterpretationKind::Color &a, const InterpretationKind::Color &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool equalPayloads(const InterpretationKind::Timestamp &a, const InterpretationKind::Timestamp &b)
{
    return a.epochMillis == b.epochMillis && canonicallyEqual(a.iso, b.iso) && canonicallyEqual(a.relative, b.relative);
}

bool equalPayloads(const InterpretationKind::KeyValue &a, const InterpretationKind::KeyValue &b)
{
    return equalLists(a.values, b.values);
}

bool equalPayloads(const InterpretationKind::Plain &, const InterpretationKind::Plain &)
{
    return true;
}

size_t hashPayload(const InterpretationKind::Map &map, size_t seed)
{
    seed = qHashNumeric(map.latitude, seed);
    seed = qHashNumeric(map.longitude, seed);
    return hashOptionalText(map.label, seed);
}

size_t hashPayload(const InterpretationKind::Color &color, size_t seed)
{
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}

size_t hashPayload(const InterpretationKind::Timestamp &timestamp, size_t seed)
{
    seed = qHash(timestamp.epochMillis, seed);
    seed = qHashCanonical(timestamp.iso, seed);
    return qHashCanonical(timestamp.relative, seed);
}

size_t hashPayload(const InterpretationKind::KeyValue &keyValue, size_t seed)
{
    return hashList(keyValue.values, seed);
}

size_t hashPayload(const InterpretationKind::Plain &, size_t seed)
{
    return seed;
}

} // namespace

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
    if (a.payload().index() != b.payload().index())
        return false;
    return std::visit(
        [&b](const auto &payload) {
            return equalPayloads(payload, std::get<std::decay_t<decltype(payload)>>(b.payload()));
        },
        a.payload());
}

size_t qHash(const InterpretationKind &kind, size_t seed) noexcept
{
    seed = qHash(kind.payload().index(), seed);
    return std::visit([seed](const auto &payload) { return hashPayload(payload, seed); }, kind.payload());
}

bool operator==(const Interpretation &a, const Interpretation &b)
{
    return canonicallyEqual(a.sourceFormat, b.sourceFormat) && numericallyEqual(a.confidence, b.confidence)
           && canonicallyEqual(a.headline, b.headline) && a.kind == b.kind && equalLists(a.values, b.values)
           && equalOptionalText(a.notice, b.notice);
}

size_t qHash(const Interpretation &interpretation, size_t seed) noexcept
{
    seed = qHashCanonical(interpretation.sourceFormat, seed);
    seed = qHashNumeric(interpretation.confidence, seed);
    seed = qHashCanonical(interpretation.headline, seed);
    seed = qHash(interpretation.kind, seed);
    seed = hashList(interpretation.values, seed);
    return hashOptionalText(interpretation.notice, seed);
}

} // namespace quorin
