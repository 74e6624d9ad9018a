#include "Clients/PermissionsClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PermissionsClient PermissionsClientKey::testValue()
{
    static const PermissionsClient placeholder{
        placeholderOperation<bool, bool>("PermissionsClient.isAccessibilityTrusted", [] { return false; }),
        placeholderOperation<bool>("PermissionsClient.canPostEvents", [] { return false; }),
        placeholderOperation<void>("PermissionsClient.openAccessibilitySettings", [] {}),
    };
    return placeholder;
}

} // namespace quorin
