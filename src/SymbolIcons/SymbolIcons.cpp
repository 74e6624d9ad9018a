#include "SymbolIcons/SymbolIcons.h"

#include <array>
#include <utility>

namespace quorin::SymbolIcons {

namespace {

// Symbols without a fitting theme icon ("command", "q.circle.fill") are left
// out: their users draw a fallback of their own.
constexpr std::array<std::pair<const char *, const char *>, 3> table{{
    {"square.stack.3d.up.fill", "view-paged-symbolic"},
    {"paperclip", "mail-attachment-symbolic"},
    {"bolt.fill", "thunderbolt-symbolic"},
}};

} // namespace

std::optional<QString> themeIconName(QStringView symbol)
{
    for (const auto &[name, themeName] : table) {
        if (symbol == QLatin1StringView(name))
            return QString::fromLatin1(themeName);
    }
    return std::nullopt;
}

QIcon icon(QStringView symbol)
{
    const std::optional<QString> name = themeIconName(symbol);
    if (!name || !QIcon::hasThemeIcon(*name))
        return QIcon();
    return QIcon::fromTheme(*name);
}

} // namespace quorin::SymbolIcons
