#pragma once

#include <QByteArray>

#include <optional>

namespace quorin {

// Thumbnails of encoded images: a JPEG at quality 70, the image upright with
// its longer side at most the given size (never enlarged), decoded at a
// reduced size where the format allows. Nothing for bytes that are not a
// decodable image or a size below 1. A blocking function, safe to call from
// several threads at once; the whole picture is decoded for most formats, so
// Quorin runs it in its image helper (see TextRecognitionHelper.h).
class ImageThumbnail {
public:
    static constexpr int quality = 70;

    static std::optional<QByteArray> jpeg(const QByteArray &encodedImage, int maxPixelSize);
};

} // namespace quorin
