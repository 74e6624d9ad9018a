/*
 * Decides how the card for a copy from another device behaves: what a click does for each content
 * kind, whether the copy is pasted straight away, and whether a finished drag throws the card off.
 * The functions share no state; the throw check tries the predicted end of the drag before the
 * distance dragged so far, so a short fast flick still throws.
 */
#include "Domain/UniversalClipboardCardPrimaryAction.h"
#include "Domain/UniversalClipboardCardThrowDirection.h"

#include <algorithm>
#include <cmath>

namespace quorin {

UniversalClipboardCardPrimaryAction universalClipboardCardPrimaryAction(ContentKind kind)
{
    switch (kind) {
    case ContentKind::image:
        return UniversalClipboardCardPrimaryAction::quickLook;
    case ContentKind::link:
        return UniversalClipboardCardPrimaryAction::openLink;
    case ContentKind::text:
    case ContentKind::richText:
    case ContentKind::file:
    case ContentKind::color:
        return UniversalClipboardCardPrimaryAction::none;
    }
    // Reached only for a value that none of the cases above names.
    return UniversalClipboardCardPrimaryAction::none;
}

bool shouldDirectPasteUniversalClipboard(bool isRemote, bool isCommandPressed, bool isCommandPasteEnabled,
                                         bool isDirectPasteEnabled)
{
    return isRemote && isCommandPressed && isCommandPasteEnabled && isDirectPasteEnabled;
}

std::optional<UniversalClipboardCardThrowDirection>
universalClipboardCardThrowDirection(double translationX, double translationY, double predictedEndTranslationX,
                                     double predictedEndTranslationY, double cardWidth)
{
    // For a 300-point card the distance threshold is clamp(60, 44, 84) = 60 and the flick
    // threshold is clamp(114, 90, 140) = 114. A drag predicted to end at x = 150, y = 100 is then
    // a flick to the right, since 150 ≥ 114 and 150 > 1.1 × 100.
    const double distanceThreshold = std::clamp(0.2 * cardWidth, 44.0, 84.0);
    const double flickThreshold = std::clamp(0.38 * cardWidth, 90.0, 140.0);
    const auto direction = [](double x) {
        return x > 0 ? UniversalClipboardCardThrowDirection::right : UniversalClipboardCardThrowDirection::left;
    };

    const bool isFlick = std::abs(predictedEndTranslationX) >= flickThreshold
                         && std::abs(predictedEndTranslationX) > 1.1 * std::abs(predictedEndTranslationY);
    if (isFlick)
        return direction(predictedEndTranslationX);
    const bool isDistanceThrow =
        std::abs(translationX) >= distanceThreshold && std::abs(translationX) > 1.1 * std::abs(translationY);
    if (isDistanceThrow)
        return direction(translationX);
    return std::nullopt;
}

} // namespace quorin
