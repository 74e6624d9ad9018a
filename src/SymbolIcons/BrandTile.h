#pragma once

#include "Settings/MenuBarIconStyle.h"

#include <QIcon>
#include <QImage>

#include <vector>

namespace quorin {

// Quorin's full-colour icons: a style's glyph in white on a small rounded
// tile of the brand blue (the settings header's), so that they read on any
// panel, light or dark, whatever Qt's palette. A paused tile is grey.

// The tile of `pixelSize` pixels with `style`'s glyph (as statusIcon draws
// it), or with the clipboard glyph for the application icon.
QImage brandTile(int pixelSize, MenuBarIconStyle style, bool paused = false);

// The tray icon of `style`, at every size a tray asks for (16 to 96 pixels:
// the tray's size at the screen's scale); grey while recording is paused.
QIcon trayIcon(MenuBarIconStyle style, bool paused);

// The application's icon, the clipboard tile, drawn at whatever size is asked
// for: the title bars, Alt+Tab and the dialogs. It lists only sizes up to 128
// pixels, which X11 copies into every window.
QIcon applicationIcon();

// The pixel sizes of the application icon that the hicolor theme holds.
const std::vector<int> &applicationIconSizes();

} // namespace quorin
