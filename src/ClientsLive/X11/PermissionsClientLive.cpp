#include "ClientsLive/X11/PermissionsClientLive.h"

#include "Platform/X11/X11KeyInjector.h"

namespace quorin {

PermissionsClient livePermissionsClient(const std::shared_ptr<X11Desktop> &desktop)
{
    const bool hasXTest = desktop && X11KeyInjector(desktop->connection).isAvailable();
    return PermissionsClient{
        .isAccessibilityTrusted = [hasXTest](bool) { return hasXTest; },
        .canPostEvents = [hasXTest] { return hasXTest; },
        .openAccessibilitySettings = [] {},
    };
}

} // namespace quorin
