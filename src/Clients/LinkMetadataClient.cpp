/*
 * Builds LinkMetadataClient's two ready-made values: a test value, one static built on first use
 * and copied out, and disabled(), a fresh client on each call.
 */
#include "Clients/LinkMetadataClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

LinkMetadataClient LinkMetadataClientKey::testValue()
{
    // Both fallbacks find nothing: no metadata and no image bytes.
    static const LinkMetadataClient placeholder{
        .metadata = placeholderOperation<std::optional<LinkMetadata>, const QUrl &>(
            "LinkMetadataClient.metadata", [] { return std::optional<LinkMetadata>(); }),
        .image = placeholderOperation<std::optional<QByteArray>, const QUrl &, const std::optional<QUrl> &>(
            "LinkMetadataClient.image", [] { return std::optional<QByteArray>(); }),
    };
    return placeholder;
}

LinkMetadataClient LinkMetadataClient::disabled()
{
    // These lambdas are stored directly, with no placeholderOperation around them, and ignore both
    // the link and the image location.
    return {
        .metadata = [](const QUrl &) { return std::optional<LinkMetadata>(); },
        .image = [](const QUrl &, const std::optional<QUrl> &) { return std::optional<QByteArray>(); },
    };
}

} // namespace quorin
