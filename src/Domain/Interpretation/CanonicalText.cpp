#include "Domain/Interpretation/CanonicalText.h"

#include <QHashFunctions>

namespace quorin {

using ::qHash;

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString canonicalForm(const QString &text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

} // namespace

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return canonicalForm(a) == canonicalForm(b);
}

size_t qHashCanonical(const QString &text, size_t seed) noexcept
{
    return qHash(canonicalForm(text), seed);
}

size_t qHashNumeric(double value, size_t seed) noexcept
{
    return qHash(value == 0 ? 0.0 : value, seed);
}

} // namespace quorin
