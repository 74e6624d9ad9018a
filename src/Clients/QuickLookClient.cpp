#include "Clients/QuickLookClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

QuickLookClient QuickLookClientKey::testValue()
{
    static const QuickLookClient placeholder{
        .preview = placeholderOperation<void, const QuickLookPreviewRequest &>("QuickLookClient.preview", [] {}),
    };
    return placeholder;
}

} // namespace quorin
