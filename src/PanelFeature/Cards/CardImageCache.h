#pragma once

#include "Core/LruByteCache.h"
#include "PanelFeature/Model/PanelExecutors.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace quorin {

// The pictures the cards draw, decoded once: the same bytes at the same
// drawn size always give the same picture, so one cache keyed by the bytes'
// content and the size serves every card, and no card keeps a decoded image
// of its own. Least recently used out first, within a budget of pixel bytes.
// Bytes that are no image are remembered as such. GUI thread.
class CardImageCache final : public QObject {
    Q_OBJECT

public:
    // How a picture is kept: as decoded, or desaturated (each pixel mixed
    // with its luminance).
    enum class Variant { plain, desaturated };

    static constexpr qint64 defaultBudget = qint64(48) << 20;

    // `decoder` runs the decodes that must not block the GUI thread.
    explicit CardImageCache(PanelExecutors::Executor decoder, qint64 budget = defaultBudget, QObject *parent = nullptr);

    struct Key {
        size_t hash1 = 0;
        size_t hash2 = 0;
        qsizetype length = 0;
        int maxPixelSize = 0;
        Variant variant = Variant::plain;

        friend bool operator==(const Key &, const Key &) = default;
    };

    // Decoded here and now (small pictures: thumbnails, icons), through
    // ImageDecoder with `maxPixelSize` as its limit; nothing for bytes that
    // are no image.
    std::optional<QImage> image(const QByteArray &bytes, int maxPixelSize, Variant variant = Variant::plain);

    // What the cache holds for the bytes: the outer nothing while the
    // picture has not been decoded yet. Starts the decode in the background
    // (once); `decoded` is emitted when it is in.
    std::optional<std::optional<QImage>> imageInBackground(const QByteArray &bytes, int maxPixelSize,
                                                           Variant variant = Variant::plain);

    // How many decodes ran (for tests and benchmarks).
    int decodeCount() const { return m_decodes; }
    qint64 totalCost() const { return m_cache.totalCost(); }

Q_SIGNALS:
    void decoded();

private:
    static Key keyOf(const QByteArray &bytes, int maxPixelSize, Variant variant);
    static std::optional<QImage> decode(const QByteArray &bytes, int maxPixelSize, Variant variant);
    void store(const Key &key, const std::optional<QImage> &image);

    PanelExecutors::Executor m_decoder;
    LruByteCache<Key, std::optional<QImage>> m_cache;
    QHash<Key, bool> m_pending;
    int m_decodes = 0;
};

size_t qHash(const CardImageCache::Key &key, size_t seed = 0) noexcept;

// Each pixel mixed with its luminance: 1 keeps the colours, 0 is grey.
QImage desaturated(const QImage &image, qreal saturation);

} // namespace quorin
