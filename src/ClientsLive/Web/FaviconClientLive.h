#pragma once

#include "Clients/FaviconClient.h"

#include <memory>

namespace quorin {

class HttpFetcher;

// Site icons fetched through `http` over HTTPS, cached in memory and under
// the data folder's "Favicons" (see FaviconStore).
FaviconClient liveFaviconClient(std::shared_ptr<HttpFetcher> http);

} // namespace quorin
