/*
 * Provides ImageConversionClient's test value, built once as a static and copied out on each call.
 * Both fallbacks throw instead of returning, so code under test always takes its error path.
 */
#include "Clients/ImageConversionClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

ImageConversionClient ImageConversionClientKey::testValue()
{
    // Each lambda names its return type because a body that only throws would otherwise be deduced
    // as returning void.
    static const ImageConversionClient placeholder{
        .dimensions = placeholderOperation<ImageDimensions, const QList<RawRepresentation> &>(
            "ImageConversionClient.dimensions",
            []() -> ImageDimensions { throw ImageConversionError::noImageRepresentation(); }),
        .convert =
            placeholderOperation<ConvertedImage, const QList<RawRepresentation> &, const ImageConversionOptions &>(
                "ImageConversionClient.convert",
                []() -> ConvertedImage { throw ImageConversionError::noImageRepresentation(); }),
    };
    return placeholder;
}

} // namespace quorin
