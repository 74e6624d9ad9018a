#pragma once

#include "Domain/ImageSizePreset.h"

#include <QHashFunctions>

namespace quorin {

// A pixel size.
struct ImageDimensions {
    int width = 0;
    int height = 0;

    // The size of the output for a source of these dimensions: the longer side
    // brought down to the preset's limit, the other in proportion (halves
    // rounded away from zero, at least 1). Never enlarged; unchanged for
    // `original` and for a zero or negative side.
    ImageDimensions scaled(ImageSizePreset preset) const;

    friend bool operator==(const ImageDimensions &, const ImageDimensions &) = default;
};

inline size_t qHash(const ImageDimensions &dimensions, size_t seed = 0) noexcept
{
    return qHashMulti(seed, dimensions.width, dimensions.height);
}

} // namespace quorin
