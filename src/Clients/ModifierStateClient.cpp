#include "Clients/ModifierStateClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

ModifierStateClient ModifierStateClientKey::testValue()
{
    static const ModifierStateClient placeholder{
        .isCommandPressed = placeholderOperation<bool>("ModifierStateClient.isCommandPressed", [] { return false; }),
        .digitOfKey = placeholderOperation<std::optional<int>, quint32>("ModifierStateClient.digitOfKey",
                                                                        [] { return std::optional<int>(); }),
    };
    return placeholder;
}

} // namespace quorin
