/*
 * Decodes the bytes straight to the thumbnail size, then encodes that smaller image as JPEG at the
 * class's quality.
 */
#include "Imaging/ImageThumbnail.h"

#include "Imaging/ImageDecoder.h"
#include "Imaging/ImageEncoder.h"

namespace quorin {

std::optional<QByteArray> ImageThumbnail::jpeg(const QByteArray &encodedImage, int maxPixelSize)
{
    // A size of 0 would make decode() keep the full image, so it is refused.
    if (maxPixelSize < 1)
        return std::nullopt;
    const std::optional<QImage> image = ImageDecoder::decode(encodedImage, maxPixelSize);
    if (!image)
        return std::nullopt;
    return ImageEncoder::jpeg(*image, quality);
}

} // namespace quorin
