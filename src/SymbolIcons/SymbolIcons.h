#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

#include <optional>

// The one table between the symbol names Quorin's interface uses
// ("paperclip", "bolt.fill", ...) and what draws them: an icon of the
// freedesktop icon theme (Adwaita is the fallback theme) or a glyph of
// Quorin's own.
namespace quorin::SymbolIcons {

// The theme icon name for a symbol; nothing when the table has none (or only
// a drawn glyph).
std::optional<QString> themeIconName(QStringView symbol);

// The theme's icon for a symbol; a null icon when the table has no entry or
// the installed themes lack the icon. Never a drawn glyph.
QIcon icon(QStringView symbol);

// The symbol drawn in an `edge` × `edge` box (device-independent pixels) in
// `color` (its alpha is the opacity), for a screen of `devicePixelRatio`:
// the theme icon recoloured, else the row's drawn glyph. A null pixmap when
// the table has no entry, or the row names only an icon that no installed
// theme has. Cached; GUI thread.
QPixmap pixmap(QStringView symbol, qreal edge, const QColor &color, qreal devicePixelRatio);

} // namespace quorin::SymbolIcons
