#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace quorin {

// Encodes images as PNG, JPEG (Qt's writers) or HEIC (libheif with its x265
// encoder). Only the pixels and their colour profile are written: text
// chunks, comments and any other metadata the image picked up from its source
// are left behind. JPEG has no transparency, so a translucent image is laid
// on white first. Quality runs from 0 to 100.
//
// Plain blocking functions, safe to call from several threads at once.
// Nothing is returned when the encoder is missing or fails.
class ImageEncoder {
public:
    static std::optional<QByteArray> png(const QImage &image);
    static std::optional<QByteArray> jpeg(const QImage &image, int quality);
    static std::optional<QByteArray> heic(const QImage &image, int quality);
};

} // namespace quorin
