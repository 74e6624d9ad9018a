/*
 * Builds an ImageConversionClient whose two lambdas share the helpers here. sourceBytes picks the
 * source bytes and displayedDimensions reads their upright size. convert decodes the source
 * straight to the target's longer side, then encodes it in the chosen format. Each step that fails
 * throws an ImageConversionError.
 */
#include "ClientsLive/Images/ImageConversionClientLive.h"

#include "Domain/PasteboardTypeID.h"
#include "Imaging/ImageDecoder.h"
#include "Imaging/ImageEncoder.h"

#include <cmath>

namespace quorin {

namespace {

// Returns a reference into `representations`, so the list must outlive its use. For the list [JPEG
// bytes, empty PNG], the PNG is found first but is empty, TIFF is absent, and the JPEG bytes are
// returned.
const QByteArray &sourceBytes(const QList<RawRepresentation> &representations)
{
    for (const QLatin1StringView type : PasteboardTypeID::imageTypes) {
        const auto found =
            std::find_if(representations.cbegin(), representations.cend(),
                         [type](const RawRepresentation &representation) { return representation.uti == type; });
        // find_if gives only the first representation of a type, so a later non-empty one of the
        // same type is never reached.
        if (found != representations.cend() && !found->data.isEmpty())
            return found->data;
    }
    throw ImageConversionError::noImageRepresentation();
}

ImageDimensions displayedDimensions(const QByteArray &bytes)
{
    const auto size = ImageDecoder::displayedSize(bytes);
    if (!size)
        throw ImageConversionError::decodeFailed();
    return ImageDimensions{size->width(), size->height()};
}

std::optional<QByteArray> encode(const QImage &image, const ImageConversionOptions &options)
{
    // The normalised quality is scaled to a whole percentage, so 0.854 gives 85; PNG ignores it.
    const int quality = int(std::lround(options.normalizedQuality() * 100));
    switch (options.format) {
    case ImageOutputFormat::png:
        return ImageEncoder::png(image);
    case ImageOutputFormat::jpeg:
        return ImageEncoder::jpeg(image, quality);
    case ImageOutputFormat::heic:
        return ImageEncoder::heic(image, quality);
    }
    // Only a format outside the three listed cases gets here, and convert throws encodeFailed for
    // it.
    return std::nullopt;
}

} // namespace

ImageConversionClient liveImageConversionClient()
{
    return ImageConversionClient{
        .dimensions =
            [](const QList<RawRepresentation> &representations) {
                return displayedDimensions(sourceBytes(representations));
            },
        .convert =
            [](const QList<RawRepresentation> &representations, const ImageConversionOptions &options) {
                const QByteArray &bytes = sourceBytes(representations);
                const ImageDimensions target = displayedDimensions(bytes).scaled(options.size);
                const int maxPixelSize = std::max(target.width, target.height);
                // A target that scales to 0 by 0 has a longer side of 0 and is thrown as
                // decodeFailed.
                if (maxPixelSize < 1)
                    throw ImageConversionError::decodeFailed();
                const auto image = ImageDecoder::decode(bytes, maxPixelSize);
                if (!image)
                    throw ImageConversionError::decodeFailed();
                const auto encoded = encode(*image, options);
                if (!encoded)
                    throw ImageConversionError::encodeFailed(options.format);
                // The dimensions are those of the decoded image, so they describe exactly the
                // encoded bytes.
                return ConvertedImage{
                    RawRepresentation{QString(pasteboardTypeID(options.format)), *encoded},
                    ImageDimensions{image->width(), image->height()},
                };
            },
    };
}

} // namespace quorin
