/*
 * Decodes card pictures once and keeps them in a least-recently-used cache that is charged by byte
 * cost. A key combines two hashes of the bytes, their length, the size limit and the variant, so
 * identical bytes share one entry across cards. image decodes on the calling thread.
 * imageInBackground hands the work to the decoder executor, marks the key pending so a second
 * request does not start another decode, and on completion stores the result and emits decoded.
 * Failed decodes are stored as an empty image, so bytes that are no image are not decoded again.
 */
#include "PanelFeature/Cards/CardImageCache.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Imaging/ImageDecoder.h"

namespace quorin {

namespace {

// What a link picture's overlay keeps of its colours.
constexpr qreal overlaySaturation = 0.72;
// The cost of remembering that bytes are no image.
constexpr qint64 failureCost = 64;

} // namespace

size_t qHash(const CardImageCache::Key &key, size_t seed) noexcept
{
    // Every field of the key takes part, so the same bytes at another size or variant hash apart.
    return qHashMulti(seed, key.hash1, key.hash2, key.length, key.maxPixelSize, int(key.variant));
}

// Channels are mixed toward Rec. 709 luminance. With saturation 0.72, the pixel (200, 100, 50) has
// a luminance of 117.65 and becomes (177, 105, 69).
QImage desaturated(const QImage &image, qreal saturation)
{
    // After the conversion each channel is premultiplied and cannot exceed alpha, so the mix below
    // is clamped to alpha.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const qreal luminance = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel);
            const auto mix = [&](int channel) {
                return qBound(0, qRound(luminance + (channel - luminance) * saturation), qAlpha(pixel));
            };
            line[x] = qRgba(mix(qRed(pixel)), mix(qGreen(pixel)), mix(qBlue(pixel)), qAlpha(pixel));
        }
    }
    return result;
}

CardImageCache::CardImageCache(PanelExecutors::Executor decoder, qint64 budget, QObject *parent)
    : QObject(parent)
    , m_decoder(std::move(decoder))
    , m_cache(budget)
{}

CardImageCache::Key CardImageCache::keyOf(const QByteArray &bytes, int maxPixelSize, Variant variant)
{
    // Two independent hashes: equal keys mean equal bytes.
    return Key{qHash(bytes, 0x5bd1e995), qHash(bytes, 0x9e3779b9), bytes.size(), maxPixelSize, variant};
}

std::optional<QImage> CardImageCache::decode(const QByteArray &bytes, int maxPixelSize, Variant variant)
{
    std::optional<QImage> image = ImageDecoder::decode(bytes, maxPixelSize);
    if (image && variant == Variant::desaturated)
        image = desaturated(*image, overlaySaturation);
    return image;
}

void CardImageCache::store(const Key &key, const std::optional<QImage> &image)
{
    // A picture costs its pixel bytes, but never less than failureCost; a 100 × 100 ARGB32 picture
    // costs 40000, and a failure costs 64.
    m_cache.insert(key, image, image ? qMax<qint64>(failureCost, image->sizeInBytes()) : failureCost);
}

std::optional<QImage> CardImageCache::image(const QByteArray &bytes, int maxPixelSize, Variant variant)
{
    const Key key = keyOf(bytes, maxPixelSize, variant);
    // A remembered failure is found here too and returns nothing, without decoding again.
    if (std::optional<std::optional<QImage>> cached = m_cache.get(key))
        return *cached;
    ++m_decodes;
    const std::optional<QImage> image = decode(bytes, maxPixelSize, variant);
    store(key, image);
    return image;
}

std::optional<std::optional<QImage>> CardImageCache::imageInBackground(const QByteArray &bytes, int maxPixelSize,
                                                                       Variant variant)
{
    const Key key = keyOf(bytes, maxPixelSize, variant);
    if (std::optional<std::optional<QImage>> cached = m_cache.get(key))
        return cached;
    // A decode already running for this key is not started twice; the caller learns of it through
    // decoded.
    if (m_pending.contains(key))
        return std::nullopt;
    m_pending.insert(key, true);
    ++m_decodes;
    const QFuture<std::optional<QImage>> done =
        runOn(m_decoder, [bytes, maxPixelSize, variant] { return decode(bytes, maxPixelSize, variant); });
    continueOn(this, done, [this, key](const QFuture<std::optional<QImage>> &finished) {
        // The pending mark is cleared before anything else, so a run that gives no result lets a
        // later call start again.
        m_pending.remove(key);
        std::optional<std::optional<QImage>> image = finishedResult(finished);
        if (!image)
            return;
        store(key, std::move(*image));
        // Emitted after storing, so a listener that asks again finds the picture in the cache.
        Q_EMIT decoded();
    });
    return std::nullopt;
}

} // namespace quorin
