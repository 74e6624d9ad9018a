#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

class QPainter;
class QWidget;

// The dark backdrop of the panel's floating windows (the panel and the
// copy-only notice). Where a compositing manager runs it is a
// semi-transparent fill over the desktop; without one, translucent pixels
// would show black, so it is solid and rounded corners are cut by a mask.
namespace quorin::PanelMaterial {

// Prepares the top-level `window` for the backdrop (translucent or not).
void prepare(QWidget &window, bool translucent);
// Paints the backdrop over `rect` with corners of `radius`.
void paint(QPainter &painter, const QRectF &rect, bool translucent, qreal radius);
// Cuts the corners of an opaque `window` of rounded `radius`; does nothing
// for a translucent one or a radius of 0. Call after each resize.
void updateMask(QWidget &window, bool translucent, qreal radius);

// The dark scheme of the windows' contents: light text, the desktop's
// accent as the highlight.
QPalette palette();
// Text of the second rank.
QColor secondaryText();

} // namespace quorin::PanelMaterial
