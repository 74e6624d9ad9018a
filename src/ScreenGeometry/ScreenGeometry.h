#pragma once

#include "Domain/UniversalClipboardCardThrowDirection.h"
#include "ScreenGeometry/ScreenLayout.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where Quorin's floating windows go. The placement rules are written in
// y-up coordinates with the origin at the bottom-left corner of the main
// screen; they are computed that way and flipped into Qt's y-down frames here,
// in one place.
namespace quorin::ScreenGeometry {

// A frame turned between y-up coordinates (origin at the main screen's
// bottom-left corner) and Qt's y-down coordinates; turning twice gives the
// frame back. Without a screen the fallback area stands for the main screen.
QRectF flipped(const QRectF &frame, const ScreenLayout &layout);

// The visible frame assumed when there is no screen at all, y-up: origin
// (0, 0), 1440 by 900.
inline constexpr QRectF fallbackVisibleFrame{0, 0, 1440, 900};

// The incoming-copy card at rest: `size`, 18 from the right and bottom edges
// of the visible frame of the screen under `pointer` (else the main screen).
QRectF remoteCopyOverlayFrame(const ScreenLayout &layout, QPointF pointer, QSizeF size);

// `frame` moved just past the left or right edge of the visible frame of the
// first screen it overlaps (else the main screen), 12 beyond it; same
// height, width and vertical position.
QRectF remoteCopyOverlayOffscreenFrame(const ScreenLayout &layout, UniversalClipboardCardThrowDirection direction,
                                       const QRectF &frame);

// The floating panel's frames on the screen under `pointer` (else the main
// screen): `end` sits on the bottom edge of that screen's visible frame, as
// wide as it and `panelHeight` high; `start` is the same frame one panel
// height lower, just below the visible frame, where the slide-in begins.
struct PanelFrames {
    QRectF start;
    QRectF end;

    friend bool operator==(const PanelFrames &, const PanelFrames &) = default;
};
PanelFrames panelFrames(const ScreenLayout &layout, QPointF pointer, double panelHeight);

// Where the panel slides out to: `frame` moved down by its own height.
QRectF panelSlideOutFrame(const QRectF &frame);

// The copy-only notice of `size`: centred on the visible frame of the screen
// under `pointer` (else the main screen), its lower edge 380 above the
// bottom of that frame.
QRectF hudFrame(const ScreenLayout &layout, QPointF pointer, QSizeF size);

} // namespace quorin::ScreenGeometry
