#pragma once

#include "Clients/LaunchAtLoginError.h"
#include "Clients/LaunchAtLoginStatus.h"

#include <functional>

namespace quorin {

// The login item (an XDG autostart entry).
struct LaunchAtLoginClient {
    // GUI thread.
    std::function<LaunchAtLoginStatus()> status;
    // Registers (true) or unregisters (false) the login item; throws
    // LaunchAtLoginError. GUI thread.
    std::function<void(bool enabled)> setEnabled;
    // Opens the settings where login items are approved. GUI thread.
    std::function<void()> openLoginItemsSettings;
};

struct LaunchAtLoginClientKey {
    using Value = LaunchAtLoginClient;
    static constexpr const char *name = "launchAtLoginClient";
    // Reports each call; the status is disabled and setEnabled fails with
    // serviceFailed("unimplemented").
    static LaunchAtLoginClient testValue();
};

} // namespace quorin
