#include "Clients/WindowSystemClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

WindowSystemClient WindowSystemClientKey::testValue()
{
    static const WindowSystemClient placeholder{
        .isCompositingManagerRunning =
            placeholderOperation<bool>("WindowSystemClient.isCompositingManagerRunning", [] { return false; }),
        .keepOutOfTaskbars = placeholderOperation<void, quintptr>("WindowSystemClient.keepOutOfTaskbars", [] {}),
        .watchFocus = placeholderOperation<Subscription, quintptr, std::function<void(bool)>>(
            "WindowSystemClient.watchFocus", [] { return Subscription(); }),
    };
    return placeholder;
}

} // namespace quorin
