#include "Clients/RemoteCopyOverlayClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

RemoteCopyOverlayClient RemoteCopyOverlayClientKey::testValue()
{
    static const RemoteCopyOverlayClient placeholder{
        .show = placeholderOperation<void, const RemoteCopyOverlayRequest &>("RemoteCopyOverlayClient.show", [] {}),
    };
    return placeholder;
}

} // namespace quorin
