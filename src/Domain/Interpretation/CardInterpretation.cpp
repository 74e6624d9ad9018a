/*
 * Picks the interpretation a card shows from interpreters' raw candidates. interpretationRuleFor
 * maps a candidate's source format to a rule, a minimum confidence plus a value policy, but only
 * after a format-specific plausibility test on the trimmed input passes. cardInterpretation keeps
 * the most confident candidate whose rule applies. filterInterpretationValues then applies that
 * rule's policy through valuesPassing and drops display texts canonically equal to earlier ones.
 * The label sets behind OnlyLabels are function-local statics, so rules hold pointers to them
 * rather than copies.
 */
#include "Domain/Interpretation/CardInterpretation.h"

#include "Core/CaseMapping.h"
#include "Core/Graphemes.h"
#include "Domain/Interpretation/CanonicalText.h"
#include "Domain/Interpretation/InterpretationValidators.h"
#include "Domain/Interpretation/InterpretationValidatorsInternal.h"

#include <QSet>

#include <algorithm>
#include <variant>

namespace quorin {

namespace {

using LabelSet = QSet<QString>;

// Which of a candidate's values may be shown.
struct OnlyLabels {
    // Lower-case labels; a value passes when its lower-cased label is one.
    const LabelSet *labels = nullptr;
};
// Keep values of primary or structured priority, falling back to semantic ones when there are none
// of those.
struct PreferredPriorities {};
// Keep values whose label looks like a currency code, or is "result".
struct CurrencyTargets {};
// Keep no values; the interpretation keeps its headline, kind and notice but an empty value list.
struct NoValues {};
using InterpretationValuePolicy = std::variant<OnlyLabels, PreferredPriorities, CurrencyTargets, NoValues>;

// A source format's requirements: the confidence a candidate must reach before the caller's own
// minimum is considered, and which of its values survive.
struct InterpretationRule {
    double minimumConfidence = 0;
    InterpretationValuePolicy values;
};

// The label sets are built once, on first use (thread-safe), and shared.
const LabelSet &coordinateLabels()
{
    // Some labels appear in several sets ("decimal" here and for hex input, "text" and "utf8" for
    // hex and base64); each rule consults only its own set.
    static const LabelSet labels{QStringLiteral("dd"),  QStringLiteral("decimal"), QStringLiteral("dms"),
                                 QStringLiteral("ddm"), QStringLiteral("geohash"), QStringLiteral("plus-code"),
                                 QStringLiteral("utm"), QStringLiteral("mgrs")};
    return labels;
}

const LabelSet &colourLabels()
{
    static const LabelSet labels{QStringLiteral("hex"),      QStringLiteral("rgb"),       QStringLiteral("hsl"),
                                 QStringLiteral("rgba"),     QStringLiteral("color-hex"), QStringLiteral("color-rgb"),
                                 QStringLiteral("color-hsl")};
    return labels;
}

const LabelSet &dateTimeLabels()
{
    static const LabelSet labels{QStringLiteral("epoch-seconds"), QStringLiteral("epoch-millis"),
                                 QStringLiteral("relative-time")};
    return labels;
}

const LabelSet &temperatureLabels()
{
    static const LabelSet labels{QStringLiteral("celsius"), QStringLiteral("fahrenheit"), QStringLiteral("kelvin")};
    return labels;
}

const LabelSet &dataSizeLabels()
{
    static const LabelSet labels{QStringLiteral("datasize-iec"), QStringLiteral("datasize-si")};
    return labels;
}

const LabelSet &resultLabels()
{
    static const LabelSet labels{QStringLiteral("result")};
    return labels;
}

const LabelSet &hexadecimalLabels()
{
    static const LabelSet labels{QStringLiteral("decimal"), QStringLiteral("text"), QStringLiteral("utf8")};
    return labels;
}

const LabelSet &jsonLabels()
{
    static const LabelSet labels{QStringLiteral("json-formatted")};
    return labels;
}

const LabelSet &base64Labels()
{
    static const LabelSet labels{QStringLiteral("text"), QStringLiteral("utf8")};
    return labels;
}

const LabelSet &permissionLabels()
{
    static const LabelSet labels{QStringLiteral("symbolic"), QStringLiteral("octal")};
    return labels;
}

bool isOneOf(QStringView format, std::initializer_list<QStringView> formats)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool isDateTimeInput(QStringView text)
{
    // A loose test: it needs a capital T plus a dash or a colon, so "Tue 10:00" passes while
    // "10:00" does not.
    return text.contains(u'T') && (text.contains(u'-') || text.contains(u':'));
}

bool isJsonInput(QStringView text)
{
    // Only the first character is examined; no closing bracket is required.
    return text.startsWith(u'{') || text.startsWith(u'[');
}

bool isPermissionsInput(QStringView text)
{
    // An octal prefix alone is enough, as in "0o755"; otherwise 9 or 10 permission characters, as
    // in "rwxr-xr-x" or "-rwxr-xr-x".
    if (text.startsWith(u"0o") || text.startsWith(u"0O"))
        return true;
    // Counted in graphemes, not UTF-16 units, so combining marks do not inflate the length.
    const qsizetype length = graphemeCount(text);
    return (length == 9 || length == 10) && interpretation::hasOnlyPermissionCharacters(text);
}

// The rule for a source format, or nothing when the format has none or the
// trimmed input fails the rule's test.
std::optional<InterpretationRule> interpretationRuleFor(QStringView format, QStringView input)
{
    using namespace interpretation;
    // The plausibility tests look at the input without surrounding white space.
    const QStringView trimmed = input.trimmed();
    // Wraps rules that depend on a plausibility test; formats without a test (coords, colours,
    // network identifiers, uuid, jwt, isbn) return their rule directly.
    const auto guarded = [](bool passes, InterpretationRule rule) {
        return passes ? std::optional<InterpretationRule>(rule) : std::nullopt;
    };
    // Formats are compared exactly and case-sensitively, and each format appears in exactly one
    // branch, so branch order does not change the outcome.
    if (format == u"coords")
        return InterpretationRule{0.85, OnlyLabels{&coordinateLabels()}};
    if (isOneOf(format, {u"color", u"color-hex", u"color-rgb", u"color-hsl"}))
        return InterpretationRule{0.9, OnlyLabels{&colourLabels()}};
    if (isOneOf(format, {u"epoch-seconds", u"epoch-millis", u"epoch-micros", u"epoch-nanos"}))
        return guarded(isEpochInput(trimmed), {0.85, NoValues{}});
    if (format == u"datetime")
        return guarded(isDateTimeInput(trimmed), {0.9, OnlyLabels{&dateTimeLabels()}});
    if (format == u"duration")
        return guarded(isQuantityInput(trimmed), {0.85, NoValues{}});
    if (format == u"cron")
        return guarded(isCronInput(trimmed), {0.85, NoValues{}});
    if (isOneOf(format, {u"ipv4", u"ipv6", u"mac-address", u"uuid"}))
        return InterpretationRule{0.9, NoValues{}};
    if (format == u"currency")
        return guarded(isExplicitCurrencyInput(trimmed), {0.9, CurrencyTargets{}});
    if (format == u"convert-query")
        return guarded(isConversionQueryInput(trimmed), {0.9, OnlyLabels{&resultLabels()}});
    // Duration, temperature, data size and the unit families share the quantity test but differ in
    // threshold and policy: temperature needs 0.8, the others 0.85.
    if (format == u"temperature")
        return guarded(isQuantityInput(trimmed), {0.8, OnlyLabels{&temperatureLabels()}});
    if (format == u"datasize")
        return guarded(isQuantityInput(trimmed), {0.85, OnlyLabels{&dataSizeLabels()}});
    if (isOneOf(format, {u"length", u"weight", u"volume", u"speed", u"pressure", u"energy", u"angle", u"area"}))
        return guarded(isQuantityInput(trimmed), {0.85, PreferredPriorities{}});
    // Expressions have the lowest threshold of any rule, 0.75.
    if (format == u"expr")
        return guarded(isExpressionInput(trimmed), {0.75, OnlyLabels{&resultLabels()}});
    if (format == u"hex")
        return guarded(isHexInput(trimmed), {0.9, OnlyLabels{&hexadecimalLabels()}});
    if (format == u"json")
        return guarded(isJsonInput(trimmed), {0.9, OnlyLabels{&jsonLabels()}});
    if (format == u"base64")
        return guarded(isBase64Input(trimmed), {0.8, OnlyLabels{&base64Labels()}});
    if (format == u"permissions")
        return guarded(isPermissionsInput(trimmed), {0.9, OnlyLabels{&permissionLabels()}});
    if (isOneOf(format, {u"jwt", u"isbn"}))
        return InterpretationRule{0.9, PreferredPriorities{}};
    return std::nullopt;
}

// A label made of exactly three letters, or "result" (both lower-cased).
bool isCurrencyTargetLabel(const QString &lowerLabel)
{
    // "usd" and "result" pass, while "us" and "dollars" fail on their length; graphemes are
    // counted, so a letter with a combining mark counts once.
    return lowerLabel == u"result" || (graphemeCount(lowerLabel) == 3 && interpretation::hasOnlyLetters(lowerLabel));
}

bool isPreferred(RawInterpretationPriority priority)
{
    return priority == RawInterpretationPriority::primary || priority == RawInterpretationPriority::structured;
}

// Returns pointers into `values`, valid only while that list lives unchanged; kept values stay in
// their input order.
QList<const RawInterpretationValue *> valuesPassing(const QList<RawInterpretationValue> &values,
                                                    const InterpretationValuePolicy &policy)
{
    QList<const RawInterpretationValue *> kept;
    const auto keepIf = [&](auto test) {
        for (const RawInterpretationValue &value : values) {
            if (test(value))
                kept.append(&value);
        }
    };
    // NoValues matches none of these branches, so it keeps nothing.
    if (const auto *only = std::get_if<OnlyLabels>(&policy)) {
        keepIf([only](const RawInterpretationValue &value) {
            return only->labels->contains(lowercasedFull(value.label));
        });
    } else if (std::holds_alternative<PreferredPriorities>(policy)) {
        keepIf([](const RawInterpretationValue &value) { return isPreferred(value.priority); });
        // Semantic values are used only when no primary or structured value exists, so the two
        // tiers never mix in one result.
        if (kept.isEmpty())
            keepIf([](const RawInterpretationValue &value) {
                return value.priority == RawInterpretationPriority::semantic;
            });
    } else if (std::holds_alternative<CurrencyTargets>(policy)) {
        // The label is lower-cased before the test, so "USD" counts like "usd".
        keepIf([](const RawInterpretationValue &value) { return isCurrencyTargetLabel(lowercasedFull(value.label)); });
    }
    return kept;
}

// A display text as a set member: canonically equal texts are one member.
struct CanonicalKey {
    QString text;
    // Equality and qHash both go through the canonical form, which keeps the QSet consistent: "é"
    // written precomposed and decomposed is one key.
    friend bool operator==(const CanonicalKey &a, const CanonicalKey &b) { return canonicallyEqual(a.text, b.text); }
};

size_t qHash(const CanonicalKey &key, size_t seed = 0) noexcept
{
    return qHashCanonical(key.text, seed);
}

// The values the policy lets through, without repeated display texts (the
// first one wins, whatever the labels), labels kept as given.
QList<InterpretationValue> filterInterpretationValues(const QList<RawInterpretationValue> &values,
                                                      const InterpretationValuePolicy &policy)
{
    QList<InterpretationValue> result;
    QSet<CanonicalKey> seen;
    for (const RawInterpretationValue *value : valuesPassing(values, policy)) {
        // Deduplication is by display text only, after filtering: values labelled "hex" and "rgb"
        // with the same display keep only the first.
        if (seen.contains(CanonicalKey{value->display}))
            continue;
        seen.insert(CanonicalKey{value->display});
        result.append({value->label, value->display});
    }
    return result;
}

} // namespace

std::optional<Interpretation> cardInterpretation(const QList<RawInterpretation> &candidates, QStringView input,
                                                 double minConfidence)
{
    // Points into `candidates`; it is used only within this call.
    const RawInterpretation *chosen = nullptr;
    std::optional<InterpretationRule> chosenRule;
    for (const RawInterpretation &candidate : candidates) {
        // The rule depends on the input as well, so a candidate whose plausibility test fails is
        // dropped entirely, however confident.
        std::optional<InterpretationRule> rule = interpretationRuleFor(candidate.sourceFormat, input);
        if (!rule)
            continue;
        // The stricter of the two minimums applies: with a rule minimum of 0.85 and minConfidence
        // 0.9, a candidate at 0.88 is skipped.
        const double threshold = std::max(rule->minimumConfidence, minConfidence);
        // Written so that a NaN confidence never passes.
        if (!(candidate.confidence >= threshold))
            continue;
        // Strictly greater, so on equal confidence the earlier candidate stays chosen.
        if (!chosen || candidate.confidence > chosen->confidence) {
            chosen = &candidate;
            chosenRule = std::move(rule);
        }
    }
    if (!chosen)
        return std::nullopt;

    QList<InterpretationValue> values = filterInterpretationValues(chosen->values, chosenRule->values);
    // Checked only on the winner: a currency candidate at 0.95 whose values all fail the filter
    // gives nothing, even when a json candidate at 0.9 also qualified.
    if (values.isEmpty() && (chosen->sourceFormat == u"currency" || chosen->sourceFormat == u"convert-query"))
        return std::nullopt;
    // Source format, confidence, headline and notice come from the winner unchanged; an absent
    // rich display becomes the plain kind.
    return Interpretation{
        chosen->sourceFormat, chosen->confidence,
        chosen->headline,     chosen->richDisplay ? chosen->richDisplay->kind() : InterpretationKind::plain(),
        std::move(values),    chosen->notice};
}

} // namespace quorin
