#pragma once

#include <QByteArray>
#include <QString>

namespace quorin {

// Quorin's desktop entry and icon, one source for the application menu (put
// in place by the installation) and for the login item.

// The desktop entry that starts `program` (an absolute path, quoted as the
// Desktop Entry rules ask): Quorin in the Utility category, with a comment
// and the keywords a menu's search finds it by, its icon and the window
// class of its windows; an autostart entry also says it is switched on.
QByteArray applicationDesktopEntry(const QString &program, bool autostart);

// The application icon as a PNG file of `pixelSize` square pixels, one of
// applicationIconSizes().
QByteArray applicationIconPng(int pixelSize);

// Where the icon of `pixelSize` goes in the hicolor theme at `theme`:
// <theme>/<size>x<size>/apps/org.quorin.Quorin.png.
QString applicationIconPath(const QString &theme, int pixelSize);

} // namespace quorin
