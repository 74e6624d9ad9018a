#pragma once

#include <QUrl>

#include <functional>

namespace quorin {

// Where the running program is installed.
struct AppBundleClient {
    // The file URL of the program's installation. GUI thread.
    std::function<QUrl()> bundleURL;
    // Shows the installation in the file manager. GUI thread.
    std::function<void()> showInFinder;
};

struct AppBundleClientKey {
    using Value = AppBundleClient;
    static constexpr const char *name = "appBundleClient";
    // Reports each call; the location is "/Applications/Quorin.app".
    static AppBundleClient testValue();
};

} // namespace quorin
