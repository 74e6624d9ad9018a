#pragma once

#include "Clients/ThumbnailClient.h"

namespace quorin {

// Thumbnails as JPEG at quality 0.7, the image upright with its longer side
// at most the given size (never enlarged), decoded at a reduced size where
// the format allows. Nothing for bytes that are not a decodable image or a
// size below 1. Blocking; holds nothing between calls.
ThumbnailClient liveThumbnailClient();

} // namespace quorin
