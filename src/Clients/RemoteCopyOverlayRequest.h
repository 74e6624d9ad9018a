#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/ContentKind.h"
#include "Domain/LinkMetadata.h"
#include "Domain/RawRepresentation.h"
#include "Domain/ValueHash.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// What the card for a copy arriving from another device shows.
struct RemoteCopyOverlayRequest {
    // The history item stored for the incoming copy.
    ID<ClipboardItem> itemID;
    ContentKind kind = ContentKind::text;
    std::optional<QString> title;
    std::optional<QString> preview;
    std::optional<QString> textContent;
    QList<RawRepresentation> representations;
    // The application the copy came from, when known.
    std::optional<QString> sourceBundleID;
    // The link's web metadata, when already known.
    std::optional<LinkMetadata> linkMetadata;

    // The request as the card shows it: when the text is a web address with
    // tracking parameters, the text, its preview and the plain-text
    // representation without them; otherwise the request unchanged. The
    // stored item is not touched.
    RemoteCopyOverlayRequest cleaningTrackingParametersForPresentation() const;

    friend bool operator==(const RemoteCopyOverlayRequest &, const RemoteCopyOverlayRequest &) = default;
};

inline size_t qHash(const RemoteCopyOverlayRequest &request, size_t seed = 0)
{
    return hashFields(seed, request.itemID, request.kind, request.title, request.preview, request.textContent,
                      request.representations, request.sourceBundleID, request.linkMetadata);
}

} // namespace quorin
