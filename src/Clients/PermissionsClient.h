#pragma once

#include <functional>

namespace quorin {

// The permission to send keystrokes into other applications.
struct PermissionsClient {
    // Whether Quorin may send keystrokes; with `prompt` and no permission yet,
    // the user is also asked to grant it. GUI thread.
    std::function<bool(bool prompt)> isAccessibilityTrusted;
    // Whether key events can be sent now; never prompts. Any thread.
    std::function<bool()> canPostEvents;
    // Opens the settings where the user grants the permission. GUI thread.
    std::function<void()> openAccessibilitySettings;
};

struct PermissionsClientKey {
    using Value = PermissionsClient;
    static constexpr const char *name = "permissionsClient";
    static PermissionsClient testValue();
};

} // namespace quorin
