#include "ClientsLive/Images/ThumbnailClientLive.h"

#include "ClientsLive/Helpers/ImageHelperProcess.h"
#include "Imaging/TextRecognitionHelper.h"

#include <memory>

namespace quorin {

ThumbnailClient liveThumbnailClient(const QString &helper)
{
    auto process = std::make_shared<ImageHelperProcess>(helper, QStringLiteral("Thumbnail"));
    return ThumbnailClient{
        .makeThumbnail = [process](const ByteSource &imageData, int maxPixelSize) -> std::optional<QByteArray> {
            if (maxPixelSize < 1 || maxPixelSize > TextRecognitionHelper::maxThumbnailSize)
                return std::nullopt;
            const std::optional<TextRecognitionHelper::Reply> reply =
                process->request(TextRecognitionHelper::thumbnailRequestHeader(imageData.size, maxPixelSize), imageData,
                                 CancellationToken(), [](const TextRecognitionHelper::Reply &) { return true; });
            if (!reply || reply->status != TextRecognitionHelper::done || reply->text.isEmpty())
                return std::nullopt;
            return reply->text;
        },
    };
}

} // namespace quorin
