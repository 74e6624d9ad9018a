#pragma once

#include <functional>

namespace quorin {

// The user's recent input.
struct MacActivityClient {
    // Whether the user produced input within the last `seconds` (a time since
    // the last input equal to the limit still counts). GUI thread.
    std::function<bool(double seconds)> isUserActive;
};

struct MacActivityClientKey {
    using Value = MacActivityClient;
    static constexpr const char *name = "macActivityClient";
    // Reports each call and answers that the user is active.
    static MacActivityClient testValue();
};

} // namespace quorin
