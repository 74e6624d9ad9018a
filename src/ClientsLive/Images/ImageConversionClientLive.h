#pragma once

#include "Clients/ImageConversionClient.h"

namespace quorin {

// Image measurement and conversion over ImageDecoder and ImageEncoder.
// The source is the first non-empty representation of the first image type
// in PasteboardTypeID::imageTypes order (PNG, TIFF, JPEG, HEIC), whatever the
// order of the list; an empty representation gives its type up. Sizes are
// as displayed (orientation applied). A conversion draws the image upright at
// the preset's size (never enlarged) and writes it as PNG, or as JPEG or HEIC
// at the options' normalised quality, with none of the source's metadata.
// Throws ImageConversionError: noImageRepresentation, decodeFailed (also for
// an image larger than ImageDecoder::maxPixels) or encodeFailed with the
// format. Blocking; holds nothing between calls.
ImageConversionClient liveImageConversionClient();

} // namespace quorin
