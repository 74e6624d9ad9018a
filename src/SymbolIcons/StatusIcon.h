#pragma once

#include "Settings/MenuBarIconStyle.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace quorin {

// The tray icon of a style, drawn in `color` (the icon is used as a template:
// only its coverage counts). An 18-point canvas with the style's symbol at
// 13.5 points in its middle; the clipboard glyph for `clipboard` and for a
// style whose symbol the provider cannot draw.
QIcon statusIcon(MenuBarIconStyle style, const QColor &color);

// One size of statusIcon: the style's symbol, or the clipboard glyph.
QImage statusGlyph(MenuBarIconStyle style, int pixelSize, const QColor &color);

// The clipboard glyph on a transparent square of `pixelSize` pixels: a board,
// its clip with a hole, and two text lines cut out of the board. The holes
// are transparent.
QImage clipboardGlyph(int pixelSize, const QColor &color);

// The style's symbol as the symbol provider draws it (the theme's icon or a
// drawn glyph), centred on the 18-point canvas; a null image when the
// provider draws nothing for it.
QImage symbolGlyph(MenuBarIconStyle style, int pixelSize, const QColor &color);

} // namespace quorin
