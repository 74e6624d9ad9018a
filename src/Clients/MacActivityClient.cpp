#include "Clients/MacActivityClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

MacActivityClient MacActivityClientKey::testValue()
{
    static const MacActivityClient placeholder{
        .isUserActive = placeholderOperation<bool, double>("MacActivityClient.isUserActive", [] { return true; }),
    };
    return placeholder;
}

} // namespace quorin
