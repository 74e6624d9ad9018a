#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// Text compared by Unicode canonical equivalence: "é" written precomposed
// equals "e" followed by a combining acute accent. The hash agrees.
bool canonicallyEqual(const QString &a, const QString &b);
size_t qHashCanonical(const QString &text, size_t seed) noexcept;

// Optional text: an absent text equals only an absent one, never the empty
// text; the hash feeds a presence mark before the text.
bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b);
size_t qHashCanonical(const std::optional<QString> &text, size_t seed) noexcept;

// Doubles compared numerically: NaN equals nothing, +0 equals -0; the hash
// agrees (both zeros hash alike).
inline bool numericallyEqual(double a, double b) noexcept
{
    return a == b;
}
size_t qHashNumeric(double value, size_t seed) noexcept;

} // namespace quorin
