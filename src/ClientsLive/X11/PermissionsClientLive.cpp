/*
 * Treats the XTEST extension as both accessibility trust and the ability to post events. The check
 * runs once, on first use; the once_flag makes concurrent first callers wait and share the one
 * answer. Opening settings does nothing.
 */
#include "ClientsLive/X11/PermissionsClientLive.h"

#include "Platform/X11/X11KeyInjector.h"

#include <mutex>

namespace quorin {

PermissionsClient livePermissionsClient(const std::shared_ptr<X11Desktop> &desktop)
{
    // Asked of the server the first time it is needed, then kept.
    struct XTest {
        std::once_flag asked;
        bool present = false;
    };
    const auto xTest = std::make_shared<XTest>();
    const auto hasXTest = [desktop, xTest] {
        std::call_once(xTest->asked, [&] {
            const std::shared_ptr<X11Connection> connection = desktop ? desktop->connection() : nullptr;
            // A missing desktop or connection at that first call caches false for good.
            xTest->present = connection && X11KeyInjector(connection).isAvailable();
        });
        return xTest->present;
    };
    return PermissionsClient{
        .isAccessibilityTrusted = [hasXTest](bool) { return hasXTest(); },
        .canPostEvents = [hasXTest] { return hasXTest(); },
        .openAccessibilitySettings = [] {},
    };
}

} // namespace quorin
