#include "Clients/PointerStateClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PointerStateClient PointerStateClientKey::testValue()
{
    static const PointerStateClient placeholder{
        .isLeftButtonDown = placeholderOperation<bool>("PointerStateClient.isLeftButtonDown", [] { return false; }),
    };
    return placeholder;
}

} // namespace quorin
