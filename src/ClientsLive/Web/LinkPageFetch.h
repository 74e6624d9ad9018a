#pragma once

#include "Domain/LinkMetadata.h"

#include <QUrl>

#include <optional>

namespace quorin {

class HttpFetcher;

// The preview of the page at `url`, read from the start of the page: asked
// for its first 1.5 MiB with its own scheme, http or https, when it is a
// public web address (each redirect too), within 7 seconds. Nothing unless
// the answer is a 2xx of at most 1.5 MiB from a public final address, typed
// as HTML or XHTML or not typed at all, whose head gives a field. The body is
// read in its charset (byte order mark, then the Content-Type's, then its
// meta tag's, else UTF-8; invalid bytes replaced) and the image resolved
// against the final address. Blocks.
std::optional<LinkMetadata> fetchLinkPageMetadata(const HttpFetcher &http, const QUrl &url);

} // namespace quorin
