/*
 * Provides FrontmostAppClient's test value, built once on first use. Its fallback knows no
 * application, so callers take their unknown-application path.
 */
#include "Clients/FrontmostAppClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

FrontmostAppClient FrontmostAppClientKey::testValue()
{
    static const FrontmostAppClient placeholder{
        .frontmostBundleID = placeholderOperation<std::optional<QString>>("FrontmostAppClient.frontmostBundleID",
                                                                          [] { return std::optional<QString>(); }),
    };
    return placeholder;
}

} // namespace quorin
