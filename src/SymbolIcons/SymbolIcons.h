#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>

#include <optional>

// The one table between the symbol names Quorin's interface uses
// ("paperclip", "bolt.fill", ...) and the icons of the freedesktop icon theme
// (Adwaita is the fallback theme).
namespace quorin::SymbolIcons {

// The theme icon name for a symbol; nothing when the table has none.
std::optional<QString> themeIconName(QStringView symbol);

// The theme's icon for a symbol; a null icon when the table has no entry or
// the installed themes lack the icon.
QIcon icon(QStringView symbol);

} // namespace quorin::SymbolIcons
