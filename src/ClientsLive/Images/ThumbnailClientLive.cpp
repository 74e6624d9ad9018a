#include "ClientsLive/Images/ThumbnailClientLive.h"

#include "Imaging/ImageDecoder.h"
#include "Imaging/ImageEncoder.h"

namespace quorin {

namespace {

constexpr int kThumbnailQuality = 70; // 0.7

} // namespace

ThumbnailClient liveThumbnailClient()
{
    return ThumbnailClient{
        .makeThumbnail = [](const QByteArray &imageData, int maxPixelSize) -> std::optional<QByteArray> {
            if (maxPixelSize < 1)
                return std::nullopt;
            const auto image = ImageDecoder::decode(imageData, maxPixelSize);
            if (!image)
                return std::nullopt;
            return ImageEncoder::jpeg(*image, kThumbnailQuality);
        },
    };
}

} // namespace quorin
