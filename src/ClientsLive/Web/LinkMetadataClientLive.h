#pragma once

#include "Clients/LinkMetadataClient.h"
#include "ClientsLive/Web/LinkImageStore.h"
#include "ClientsLive/Web/LinkMetadataStore.h"

#include <memory>

namespace quorin {

class HttpFetcher;

// Link previews from the pages' own tags, fetched through `http`, and their
// images, cached in memory and under the data folder's "LinkImages". Linux
// has no system link-preview service: the store's fallback answers nothing.
// One value, shared by every user of link metadata.
LinkMetadataClient liveLinkMetadataClient(std::shared_ptr<HttpFetcher> http);

// The client over two stores: `metadata` asks the metadata store; `image`
// asks the image store, then (for an image the metadata path may bring) the
// metadata store, and returns what the image store then holds.
LinkMetadataClient linkMetadataClient(std::shared_ptr<LinkMetadataStore> metadata,
                                      std::shared_ptr<LinkImageStore> images);

} // namespace quorin
