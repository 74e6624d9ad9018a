#pragma once

#include "Domain/LinkMetadata.h"

#include <QByteArray>

#include <optional>

namespace quorin {

// What a system link-preview service tells about a link: metadata and,
// perhaps, the image it loaded.
struct SystemLinkPreview {
    LinkMetadata metadata;
    std::optional<QByteArray> imageData;

    friend bool operator==(const SystemLinkPreview &, const SystemLinkPreview &) = default;
};

} // namespace quorin
