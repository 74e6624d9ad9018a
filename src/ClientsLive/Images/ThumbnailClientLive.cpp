/*
 * Builds a ThumbnailClient over one ImageHelperProcess that its copies share, limited to
 * thumbnailTimeLimit on the given clock. Each call checks the size, then sends
 * thumbnailRequestHeader and the image. A done, non-empty reply is accepted only if isThumbnail
 * passes; a rejected reply replaces the helper.
 */
#include "ClientsLive/Images/ThumbnailClientLive.h"

#include "ClientsLive/Helpers/ImageHelperProcess.h"
#include "Core/Logging.h"
#include "Imaging/ImageDecoder.h"
#include "Imaging/TextRecognitionHelper.h"

#include <memory>

namespace quorin {

namespace {

// Whether a helper's thumbnail is what was asked for: a JPEG whose header
// (read without decoding) tells a longer side of at most `maxPixelSize`, in
// no more bytes than its pixels would take unpacked, and a margin for its
// headers.
bool isThumbnail(const QByteArray &bytes, int maxPixelSize)
{
    // The qint64 arithmetic keeps the product from overflowing int. For maxPixelSize 256 the bound
    // is 256 × 256 × 3 + 65536 = 262144 bytes.
    if (bytes.size() > qint64(maxPixelSize) * maxPixelSize * 3 + (qint64(64) << 10))
        return false;
    // A cheap fixed-prefix test, run before the header is parsed.
    if (!bytes.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return false;
    const std::optional<QSize> size = ImageDecoder::displayedSize(bytes);
    // A header that cannot be read gives no size and fails the check.
    return size && size->width() <= maxPixelSize && size->height() <= maxPixelSize;
}

} // namespace

ThumbnailClient liveThumbnailClient(const QString &helper, std::shared_ptr<Clock> clock)
{
    auto process = std::make_shared<ImageHelperProcess>(
        helper, QStringLiteral("Thumbnail"), ImageHelperProcess::TimeLimit{std::move(clock), thumbnailTimeLimit});
    return ThumbnailClient{
        .makeThumbnail = [process](const ByteSource &imageData, int maxPixelSize,
                                   const CancellationToken &cancel) -> std::optional<QByteArray> {
            // Out-of-range sizes are answered here and never reach the helper.
            if (maxPixelSize < 1 || maxPixelSize > TextRecognitionHelper::maxThumbnailSize)
                return std::nullopt;
            const std::optional<TextRecognitionHelper::Reply> reply =
                process->request(TextRecognitionHelper::thumbnailRequestHeader(imageData.size, maxPixelSize), imageData,
                                 cancel, [&](const TextRecognitionHelper::Reply &reply) {
                                     // Done replies with empty text pass here and become nothing
                                     // below; since they are done, the helper is kept.
                                     if (reply.status != TextRecognitionHelper::done || reply.text.isEmpty()
                                         || isThumbnail(reply.text, maxPixelSize))
                                         return true;
                                     qCWarning(lcImageEnrichment).noquote()
                                         << "Thumbnail failed:" << process->name() << "wrote" << reply.text.size()
                                         << "bytes that are no JPEG of at most" << maxPixelSize << "pixels a side";
                                     return false;
                                 });
            if (!reply || reply->status != TextRecognitionHelper::done || reply->text.isEmpty())
                return std::nullopt;
            // The reply's bytes are the JPEG itself.
            return reply->text;
        },
    };
}

} // namespace quorin
