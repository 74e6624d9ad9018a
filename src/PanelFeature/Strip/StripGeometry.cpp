#include "PanelFeature/Strip/StripGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorin::StripGeometry {

int contentWidth(qsizetype count, int cardWidth)
{
    return count <= 0 ? 0 : 2 * padding + int(count) * cardWidth + int(count - 1) * spacing;
}

int cardX(qsizetype index, int cardWidth)
{
    return padding + int(index) * (cardWidth + spacing);
}

int maximumOffset(qsizetype count, int cardWidth, int viewportWidth)
{
    return std::max(0, contentWidth(count, cardWidth) - viewportWidth);
}

Range liveRange(qreal offset, int viewportWidth, int cardWidth, qsizetype count)
{
    if (count <= 0 || cardWidth <= 0)
        return {};
    const qreal start = offset - viewportWidth;
    const qreal end = offset + 2.0 * viewportWidth;
    const qreal pitch = cardWidth + spacing;
    // Card i spans [16 + i·pitch, 16 + i·pitch + w): it is live when it
    // reaches past `start` and begins before `end`.
    const qsizetype first =
        std::clamp<qsizetype>(qsizetype(std::floor((start - padding - cardWidth) / pitch)) + 1, 0, count);
    const qsizetype last = std::clamp<qsizetype>(qsizetype(std::ceil((end - padding) / pitch)), 0, count);
    return Range{first, std::max(first, last)};
}

qreal centredOffset(qsizetype index, int cardWidth, int viewportWidth, qsizetype count)
{
    const qreal centred = cardX(index, cardWidth) + cardWidth / 2.0 - viewportWidth / 2.0;
    return std::clamp<qreal>(centred, 0, maximumOffset(count, cardWidth, viewportWidth));
}

qreal offsetShowing(qsizetype index, qreal offset, int cardWidth, int viewportWidth, qsizetype count)
{
    const qreal leading = cardX(index, cardWidth) - padding;
    const qreal trailing = std::min<qreal>(leading, cardX(index, cardWidth) + cardWidth + padding - viewportWidth);
    return std::clamp<qreal>(std::clamp(offset, trailing, leading), 0, maximumOffset(count, cardWidth, viewportWidth));
}

std::optional<qreal> focusTarget(std::optional<qsizetype> focused, bool shown, int cardWidth, int viewportWidth,
                                 qsizetype count)
{
    if (!shown || !focused || *focused < 0 || *focused >= count)
        return std::nullopt;
    return centredOffset(*focused, cardWidth, viewportWidth, count);
}

bool jumpsOnReopen(bool shown, qsizetype count)
{
    return shown && count > 0;
}

} // namespace quorin::StripGeometry
