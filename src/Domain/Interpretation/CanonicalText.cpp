/*
 * Implements equality and hashing of text by Unicode canonical equivalence, by comparing and
 * hashing each text's NFC form, plus a hash for doubles that agrees with numeric equality.
 * Equality and hashing share canonicalForm, so texts that compare equal always hash alike.
 */
#include "Domain/Interpretation/CanonicalText.h"

#include "Core/Ascii.h"

#include <QHashFunctions>

namespace quorin {

using ::qHash;

namespace {

QString canonicalForm(const QString &text)
{
    // ASCII text is already in NFC, so it skips the normalisation pass.
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

} // namespace

bool canonicallyEqual(const QString &a, const QString &b)
{
    // Identical texts return before either side is normalised.
    if (a == b)
        return true;
    return canonicalForm(a) == canonicalForm(b);
}

size_t qHashCanonical(const QString &text, size_t seed) noexcept
{
    return qHash(canonicalForm(text), seed);
}

bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

size_t qHashCanonical(const std::optional<QString> &text, size_t seed) noexcept
{
    seed = qHash(text.has_value(), seed);
    return text ? qHashCanonical(*text, seed) : seed;
}

size_t qHashNumeric(double value, size_t seed) noexcept
{
    // Folds -0.0 into +0.0, since the two compare equal.
    return qHash(value == 0 ? 0.0 : value, seed);
}

} // namespace quorin
