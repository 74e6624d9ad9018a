#pragma once

#include "PanelFeature/Cards/CardScene.h"
#include "PanelFeature/Cards/PanelCardLayout.h"

class QPainter;

// Draws a laid-out card: its frame (background and border, cached as a whole
// per layout, focus, accent and pixel ratio), then its elements in order,
// each clipped to its region. GUI thread.
namespace quorin::CardPainter {

void paint(QPainter &painter, const CardScene &scene, PanelCardLayout layout, bool focused, qreal devicePixelRatio);

// Draws one element on its own (no header band); a picture with a radius is
// clipped to its rounded rectangle.
void paintElement(QPainter &painter, const CardElement &element, qreal devicePixelRatio);

} // namespace quorin::CardPainter
