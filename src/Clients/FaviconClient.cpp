/*
 * Provides FaviconClient's test value, built once and shared by every caller. Its fallback finds
 * no icon for any host.
 */
#include "Clients/FaviconClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

FaviconClient FaviconClientKey::testValue()
{
    static const FaviconClient placeholder{
        .favicon = placeholderOperation<std::optional<QByteArray>, const QString &>(
            "FaviconClient.favicon", [] { return std::optional<QByteArray>(); }),
    };
    return placeholder;
}

} // namespace quorin
