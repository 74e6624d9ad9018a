#pragma once

#include <QHashFunctions>

#include <optional>

namespace quorin {

// The side a card is thrown off to when dragged away.
enum class UniversalClipboardCardThrowDirection {
    left,
    right,
};

inline size_t qHash(UniversalClipboardCardThrowDirection direction, size_t seed = 0) noexcept
{
    return ::qHash(int(direction), seed);
}

// Whether a drag that ended with `translation` so far and `predictedEndTranslation`
// (where momentum would carry it) throws a card of `cardWidth` points off, and
// to which side; nothing when the card springs back. A mainly horizontal flick
// past 0.38 × width (clamped to 90–140) wins; else a mainly horizontal drag
// past 0.2 × width (clamped to 44–84). "Mainly horizontal": |x| > 1.1 × |y|.
std::optional<UniversalClipboardCardThrowDirection>
universalClipboardCardThrowDirection(double translationX, double translationY, double predictedEndTranslationX,
                                     double predictedEndTranslationY, double cardWidth);

} // namespace quorin
