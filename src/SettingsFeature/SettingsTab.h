#pragma once

#include "Settings/OptionCases.h"

#include <QString>

namespace quorin {

// The tabs of the settings window, in the tab bar's order.
enum class SettingsTab { general, shortcuts, rules, sync };

template<>
struct OptionCases<SettingsTab> {
    static constexpr std::array rawValues{"general", "shortcuts", "rules", "sync"};
};

// "General", "Shortcuts", "Rules", "Sync".
QString title(SettingsTab tab);
// The symbol the tab bar shows beside the title.
QString symbolName(SettingsTab tab);

} // namespace quorin
