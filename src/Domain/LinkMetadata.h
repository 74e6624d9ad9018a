#pragma once

#include "Domain/ValueHash.h"

#include <QString>

#include <optional>

namespace quorin {

// Web metadata of a link. A field holding the empty text counts as present.
struct LinkMetadata {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageURL;
    std::optional<QString> siteName;

    bool isEmpty() const noexcept { return !title && !description && !imageURL && !siteName; }

    friend bool operator==(const LinkMetadata &, const LinkMetadata &) = default;
};

inline size_t qHash(const LinkMetadata &metadata, size_t seed = 0)
{
    return hashFields(seed, metadata.title, metadata.description, metadata.imageURL, metadata.siteName);
}

} // namespace quorin
