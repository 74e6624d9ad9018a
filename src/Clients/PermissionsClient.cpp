#include "Clients/PermissionsClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PermissionsClient PermissionsClientKey::testValue()
{
    static const PermissionsClient placeholder{
        .isAccessibilityTrusted =
            placeholderOperation<bool, bool>("PermissionsClient.isAccessibilityTrusted", [] { return false; }),
        .canPostEvents = placeholderOperation<bool>("PermissionsClient.canPostEvents", [] { return false; }),
        .openAccessibilitySettings = placeholderOperation<void>("PermissionsClient.openAccessibilitySettings", [] {}),
    };
    return placeholder;
}

} // namespace quorin
