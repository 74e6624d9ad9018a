#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorin {

// The size an image is converted to. Stored as its raw value.
enum class ImageSizePreset {
    small,
    medium,
    large,
    original,
};

inline constexpr std::array<ImageSizePreset, 4> allImageSizePresets{ImageSizePreset::small, ImageSizePreset::medium,
                                                                    ImageSizePreset::large, ImageSizePreset::original};

// "small", "medium", "large", "original".
QString rawValue(ImageSizePreset preset);
std::optional<ImageSizePreset> imageSizePresetFromRawValue(QStringView text);
// "Small", "Medium", "Large", "Original".
QString title(ImageSizePreset preset);
// The longest allowed side in pixels: 640, 1280, 1920; nothing for `original`.
std::optional<int> maxPixel(ImageSizePreset preset);
// "640 px", "1280 px", "1920 px", "Full size".
QString detail(ImageSizePreset preset);

inline size_t qHash(ImageSizePreset preset, size_t seed = 0) noexcept
{
    return ::qHash(int(preset), seed);
}

} // namespace quorin
