#pragma once

namespace quorin {

// Stands in for the settings window until the settings module arrives: the
// tray menu keeps its "Settings…" entry, which shows nothing yet.
class SettingsWindowControllerStandIn {
public:
    void show() {}
};

} // namespace quorin
