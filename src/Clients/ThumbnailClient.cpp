#include "Clients/ThumbnailClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

ThumbnailClient ThumbnailClientKey::testValue()
{
    static const ThumbnailClient placeholder{
        .makeThumbnail =
            placeholderOperation<std::optional<QByteArray>, const ByteSource &, int, const CancellationToken &>(
                "ThumbnailClient.makeThumbnail", [] { return std::optional<QByteArray>(); }),
    };
    return placeholder;
}

} // namespace quorin
