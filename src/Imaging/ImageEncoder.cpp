#include "Imaging/ImageEncoder.h"

#include "Imaging/HeifCodec.h"
#include "Imaging/OnWhite.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <cstring>

namespace quorin {

namespace {

// A new image with the same pixels, colour table and colour space, and none
// of the text keys, resolution or other metadata of `image`.
QImage pixelsOnly(const QImage &image)
{
    QImage fresh(image.size(), image.format());
    if (fresh.isNull())
        return fresh;
    fresh.setColorTable(image.colorTable());
    const auto rowBytes = size_t(qMin(fresh.bytesPerLine(), image.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(fresh.scanLine(y), image.constScanLine(y), rowBytes);
    fresh.setColorSpace(image.colorSpace());
    return fresh;
}

std::optional<QByteArray> write(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> ImageEncoder::png(const QImage &image)
{
    return write(pixelsOnly(image), "png", -1);
}

std::optional<QByteArray> ImageEncoder::jpeg(const QImage &image, int quality)
{
    const QImage pixels = image.hasAlphaChannel() ? onWhite(image) : pixelsOnly(image);
    return write(pixels, "jpeg", qBound(0, quality, 100));
}

std::optional<QByteArray> ImageEncoder::heic(const QImage &image, int quality)
{
    // libheif copies only the pixels and the colour profile.
    return HeifCodec::encode(image, quality);
}

} // namespace quorin
