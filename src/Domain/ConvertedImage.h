#pragma once

#include "Domain/ImageDimensions.h"
#include "Domain/RawRepresentation.h"

namespace quorin {

// The result of an image conversion: the encoded output under its format's
// type identifier, and its pixel size.
struct ConvertedImage {
    RawRepresentation representation;
    ImageDimensions dimensions;

    friend bool operator==(const ConvertedImage &, const ConvertedImage &) = default;
};

inline size_t qHash(const ConvertedImage &image, size_t seed = 0)
{
    return hashFields(seed, image.representation, image.dimensions);
}

} // namespace quorin
