#pragma once

#include "Clients/ImageConversionError.h"
#include "Domain/ConvertedImage.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/ImageDimensions.h"
#include "Domain/RawRepresentation.h"

#include <QList>

#include <functional>

namespace quorin {

// Measuring and re-encoding the image of an item.
struct ImageConversionClient {
    // The pixel size of the image the representations hold; throws
    // ImageConversionError. Blocking, any thread: keep it off the GUI thread.
    std::function<ImageDimensions(const QList<RawRepresentation> &representations)> dimensions;
    // The image re-encoded to the options' format at the size its preset
    // gives (quality only for lossy formats), as one representation with its
    // dimensions; throws ImageConversionError. Blocking, any thread: keep it
    // off the GUI thread.
    std::function<ConvertedImage(const QList<RawRepresentation> &representations,
                                 const ImageConversionOptions &options)>
        convert;
};

struct ImageConversionClientKey {
    using Value = ImageConversionClient;
    static constexpr const char *name = "imageConversionClient";
    // Reports each call, then fails with noImageRepresentation.
    static ImageConversionClient testValue();
};

} // namespace quorin
