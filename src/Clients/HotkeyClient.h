#pragma once

#include "Clients/AppShortcut.h"
#include "Clients/Subscription.h"

#include <functional>

namespace quorin {

// The global shortcuts.
struct HotkeyClient {
    // Calls `onPress` once for each press of the shortcut (auto-repeat gives
    // no further presses), on the GUI thread and in order, until the returned
    // subscription is destroyed. A stream that has finished returns an empty
    // subscription and never calls `onPress`. Any thread.
    std::function<Subscription(AppShortcut shortcut, std::function<void()> onPress)> events;
};

struct HotkeyClientKey {
    using Value = HotkeyClient;
    static constexpr const char *name = "hotkeyClient";
    // Reports each call and returns a stream that has already finished.
    static HotkeyClient testValue();
};

} // namespace quorin
