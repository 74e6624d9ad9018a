#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// The icon of the tray item.
enum class MenuBarIconStyle { clipboard, stack, paperclip, bolt, command, monogram };

template<>
struct OptionCases<MenuBarIconStyle> {
    static constexpr std::array rawValues{"clipboard", "stack", "paperclip", "bolt", "command", "monogram"};
};

// The name shown in the settings window.
QString title(MenuBarIconStyle style);
// The symbol drawn in the tray; the icon table maps it to a theme icon.
QString systemImageName(MenuBarIconStyle style);

} // namespace quorin
