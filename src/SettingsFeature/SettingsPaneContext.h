#pragma once

#include "Clients/HotkeyClient.h"
#include "SettingsFeature/SettingsDialogs.h"

namespace quorin {

class SettingsModel;

// What every pane works with: the window's model, the dialogs, and the
// global shortcuts for the recorders and the texts that name them.
struct SettingsPaneContext {
    SettingsModel *model = nullptr;
    SettingsDialogs dialogs;
    HotkeyClient hotkeys;
};

} // namespace quorin
