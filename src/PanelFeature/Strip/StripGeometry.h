#pragma once

#include <QtGlobal>

#include <optional>

// Where the cards of the panel's strip lie: the row is padded 16 left and
// right, cards are `cardWidth` wide and 16 apart. Offsets are the scrolled
// distance from the row's leading edge, in device-independent pixels.
namespace quorin::StripGeometry {

inline constexpr int padding = 16;
inline constexpr int spacing = 16;
inline constexpr int verticalPadding = 12;

// The row's width: 32 + n·w + (n − 1)·16, and 0 for no cards.
int contentWidth(qsizetype count, int cardWidth);

// The card's leading edge in the row.
int cardX(qsizetype index, int cardWidth);

// The largest offset: the row's end at the viewport's end (0 when it fits).
int maximumOffset(qsizetype count, int cardWidth, int viewportWidth);

// The indices [first, last) of the cards that exist at `offset`: those whose
// frame lies within the visible part widened by one viewport width on each
// side.
struct Range {
    qsizetype first = 0;
    qsizetype last = 0;

    qsizetype size() const { return last - first; }
    bool contains(qsizetype index) const { return index >= first && index < last; }
    friend bool operator==(const Range &, const Range &) = default;
};
Range liveRange(qreal offset, int viewportWidth, int cardWidth, qsizetype count);

// The offset that centres card `index`, clamped to the row.
qreal centredOffset(qsizetype index, int cardWidth, int viewportWidth, qsizetype count);

// The offset nearest to `offset` that shows card `index` whole, with the
// row's padding beside it, clamped to the row. A card wider than the view
// shows its leading edge.
qreal offsetShowing(qsizetype index, qreal offset, int cardWidth, int viewportWidth, qsizetype count);

// Where a focus change scrolls to: nothing before the first showing, for no
// focus, or for a focus outside the list.
std::optional<qreal> focusTarget(std::optional<qsizetype> focused, bool shown, int cardWidth, int viewportWidth,
                                 qsizetype count);

// Whether a new showing jumps back to the first card: after the first
// showing, with cards.
bool jumpsOnReopen(bool shown, qsizetype count);

} // namespace quorin::StripGeometry
