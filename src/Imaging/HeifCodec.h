#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace quorin {

// HEIF images (HEIC, and AVIF where libheif has a decoder for it) through
// libheif. Used by ImageDecoder and ImageEncoder; other code goes through
// those. Every function is safe to call from several threads at once: each
// call has its own libheif context.
class HeifCodec {
public:
    // True when the bytes start like a HEIF file (an "ftyp" box with a HEIF
    // brand).
    static bool looksLikeHeif(const QByteArray &bytes);

    // The primary image's displayed size (rotation and mirroring applied),
    // read from the file's boxes without decoding.
    static std::optional<QSize> displayedSize(const QByteArray &bytes);

    // The primary image, upright, 8 bits per channel. Refuses an image whose
    // displayed size has more than maxPixels pixels before decoding.
    static std::optional<QImage> decode(const QByteArray &bytes, qint64 maxPixels);

    // HEVC-coded HEIC of the image at a quality from 0 to 100, with the
    // image's colour profile and nothing else. Nothing when the system has no
    // HEVC encoder or encoding fails.
    static std::optional<QByteArray> encode(const QImage &image, int quality);
};

} // namespace quorin
