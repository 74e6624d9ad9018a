#include "Clients/ModifierStateClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

ModifierStateClient ModifierStateClientKey::testValue()
{
    static const ModifierStateClient placeholder{
        .isCommandPressed = placeholderOperation<bool>("ModifierStateClient.isCommandPressed", [] { return false; }),
    };
    return placeholder;
}

} // namespace quorin
