#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// The application of the active window.
struct FrontmostAppClient {
    // Its application id (desktop-entry id), when known. GUI thread.
    std::function<std::optional<QString>()> frontmostBundleID;
};

struct FrontmostAppClientKey {
    using Value = FrontmostAppClient;
    static constexpr const char *name = "frontmostAppClient";
    static FrontmostAppClient testValue();
};

} // namespace quorin
