#include "Imaging/ImageDecoder.h"

#include "Imaging/HeifCodec.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <mutex>

namespace quorin {

namespace {

bool fits(QSize size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= ImageDecoder::maxPixels;
}

bool isVectorDocument(const QByteArray &format)
{
    return format == "svg" || format == "svgz";
}

// One Qt reader over the bytes, with the header read: format, stored size
// and orientation.
class Reader {
public:
    explicit Reader(const QByteArray &bytes)
    {
        ImageDecoder::applyProcessLimits();
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setDecideFormatFromContent(true);
        reader_.setAutoTransform(true);
        // SVG is a document, not an image: rendering copied or fetched
        // markup is refused, whatever plugin is installed.
        readable_ = reader_.canRead() && !isVectorDocument(reader_.format());
        if (readable_) {
            storedSize_ = reader_.size();
            turned_ = reader_.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        }
    }

    bool readable() const { return readable_; }
    // Invalid when the format cannot tell its size before decoding.
    QSize storedSize() const { return storedSize_; }
    QSize displayedSize() const { return turned_ ? storedSize_.transposed() : storedSize_; }

    // Decodes the first image, at `displayedTarget` (upright) when valid.
    QImage read(QSize displayedTarget)
    {
        if (displayedTarget.isValid())
            reader_.setScaledSize(turned_ ? displayedTarget.transposed() : displayedTarget);
        return reader_.read();
    }

private:
    QBuffer buffer_;
    QImageReader reader_;
    bool readable_ = false;
    bool turned_ = false;
    QSize storedSize_;
};

QImage scaledDown(const QImage &image, int maxPixelSize)
{
    const QSize target = ImageDecoder::fittedSize(image.size(), maxPixelSize);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

void ImageDecoder::applyProcessLimits()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMiB); });
}

QSize ImageDecoder::fittedSize(QSize size, int maxPixelSize)
{
    const int longer = qMax(size.width(), size.height());
    if (maxPixelSize <= 0 || size.width() <= 0 || size.height() <= 0 || longer <= maxPixelSize)
        return size;
    const double factor = double(maxPixelSize) / double(longer);
    const auto side = [factor](int length) { return qMax(1, int(std::round(double(length) * factor))); };
    return QSize(side(size.width()), side(size.height()));
}

std::optional<QSize> ImageDecoder::displayedSize(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (HeifCodec::looksLikeHeif(bytes))
        return HeifCodec::displayedSize(bytes);
    Reader reader(bytes);
    if (!reader.readable())
        return std::nullopt;
    if (reader.storedSize().isValid()) {
        // Reading a header costs nothing, whatever size it announces.
        if (reader.storedSize().isEmpty())
            return std::nullopt;
        return reader.displayedSize();
    }
    // A format that tells its size only by decoding: the limits bound what
    // that can cost.
    const QImage image = reader.read(QSize());
    if (image.isNull() || !fits(image.size()))
        return std::nullopt;
    return image.size();
}

std::optional<QImage> ImageDecoder::decode(const QByteArray &bytes, int maxPixelSize)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (HeifCodec::looksLikeHeif(bytes)) {
        const auto image = HeifCodec::decode(bytes, maxPixels);
        if (!image)
            return std::nullopt;
        return scaledDown(*image, maxPixelSize);
    }
    Reader reader(bytes);
    if (!reader.readable())
        return std::nullopt;
    QSize target;
    if (reader.storedSize().isValid()) {
        if (!fits(reader.storedSize()))
            return std::nullopt;
        const QSize displayed = reader.displayedSize();
        if (const QSize fitted = fittedSize(displayed, maxPixelSize); fitted != displayed)
            target = fitted;
    }
    const QImage image = reader.read(target);
    if (image.isNull() || !fits(image.size()))
        return std::nullopt;
    // Readers that could not tell their size, or that decode at a size of
    // their own choosing, are brought to the bound here.
    return scaledDown(image, maxPixelSize);
}

} // namespace quorin
