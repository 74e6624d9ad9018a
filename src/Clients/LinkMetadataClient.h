#pragma once

#include "Domain/LinkMetadata.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace quorin {

// Web metadata and preview images of links.
struct LinkMetadataClient {
    // The linked page's title, description, image location and site name;
    // nothing when nothing was found. Blocking, any thread: keep it off the
    // GUI thread.
    std::function<std::optional<LinkMetadata>(const QUrl &url)> metadata;
    // The bytes of the link's preview image; `imageURL` is the image location
    // from the link's metadata when the caller has one. Nothing when there is
    // no image. Blocking, any thread: keep it off the GUI thread.
    std::function<std::optional<QByteArray>(const QUrl &url, const std::optional<QUrl> &imageURL)> image;

    // For a switched-off service: nothing for any link, and no report.
    static LinkMetadataClient disabled();
};

struct LinkMetadataClientKey {
    using Value = LinkMetadataClient;
    static constexpr const char *name = "linkMetadataClient";
    static LinkMetadataClient testValue();
};

} // namespace quorin
