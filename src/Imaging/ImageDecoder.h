#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace quorin {

// The one decoder for image bytes (conversion, thumbnails, text recognition,
// link images): Qt's image readers, and libheif for HEIF/HEIC and AVIF, which
// Qt cannot read on Linux.
//
// Sizes are as displayed: the stored orientation (EXIF for JPEG and TIFF, the
// rotation and mirroring boxes of HEIF) is applied. Every decode reads the
// dimensions from the header first and refuses an image of more than
// maxPixels pixels before any pixel buffer is allocated, so a small file that
// announces an enormous picture costs nothing to measure or to refuse (the
// few formats that tell their size only by decoding are bounded by
// allocationLimitMiB instead). Only the first frame or page of an animated or
// multi-page image is read. SVG documents (plain or gzip-compressed) are
// never decoded.
//
// Plain blocking functions, safe to call from several threads at once.
class ImageDecoder {
public:
    // The largest image decoded: 128 megapixels (a 100-megapixel camera's
    // frame fits; 100,000 x 100,000 does not).
    static constexpr qint64 maxPixels = qint64(1) << 27;

    // Qt's allocation limit for image buffers, in MiB: room for maxPixels at
    // 8 bytes a pixel (16-bit-per-channel PNG and TIFF). It backs up the
    // header check for readers that cannot tell a size before decoding.
    static constexpr int allocationLimitMiB = int((maxPixels * 8) >> 20);

    // The displayed width and height of the image, read from its header
    // without decoding pixels where the format allows; a header may announce
    // more than maxPixels, which decode() then refuses. Nothing for bytes that
    // are not a readable image or an image without a positive size (and, for
    // the few formats that tell their size only by decoding, one larger than
    // maxPixels).
    static std::optional<QSize> displayedSize(const QByteArray &bytes);

    // The first image, upright. With maxPixelSize > 0 the longer side is
    // brought down to at most maxPixelSize (the aspect ratio kept, each side
    // rounded half away from zero and at least 1); images are never enlarged.
    // Where the reader can decode at a reduced size (JPEG) it does so instead
    // of decoding everything and scaling afterwards. Nothing when the bytes
    // cannot be decoded or the image is larger than maxPixels.
    static std::optional<QImage> decode(const QByteArray &bytes, int maxPixelSize = 0);

    // The size of `size` brought down to a longer side of at most
    // maxPixelSize, as decode() does it. Unchanged when it already fits or is
    // empty.
    static QSize fittedSize(QSize size, int maxPixelSize);

    // Sets Qt's process-wide image allocation limit to allocationLimitMiB.
    // Called by the decoder before its first read; the composition root may
    // call it earlier so that every reader in the process sees one value.
    static void applyProcessLimits();
};

} // namespace quorin
