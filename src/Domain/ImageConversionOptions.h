#pragma once

#include "Domain/ImageOutputFormat.h"
#include "Domain/ImageSizePreset.h"

#include <QJsonObject>
#include <QJsonValue>

namespace quorin {

// What the user chose for converting an image.
struct ImageConversionOptions {
    ImageOutputFormat format = ImageOutputFormat::png;
    ImageSizePreset size = ImageSizePreset::medium;
    // Lossy compression quality as chosen, nominally 0.1 to 1; stored as given.
    double quality = 0.85;

    // PNG, medium, 0.85.
    static ImageConversionOptions standard() { return {}; }

    // `quality` clamped to 0.1 to 1.0.
    double normalizedQuality() const;

    // Compares the stored quality, not the normalised one.
    friend bool operator==(const ImageConversionOptions &, const ImageConversionOptions &) = default;

    // {"format": raw value, "size": raw value, "quality": number}.
    QJsonObject toJson() const;
    // All three keys required; an unknown raw value is an error; the quality
    // is kept as it is. Throws DecodingError.
    static ImageConversionOptions fromJson(const QJsonValue &json);
};

size_t qHash(const ImageConversionOptions &options, size_t seed = 0) noexcept;

} // namespace quorin
