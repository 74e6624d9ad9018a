#pragma once

#include "Core/ByteSource.h"
#include "Core/CancellationToken.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace quorin {

struct ThumbnailClient {
    // An encoded thumbnail of the image whose longer side is at most
    // `maxPixelSize`; nothing when the image cannot be read, or once `cancel`
    // is cancelled (the work then ends soon). Blocking, any thread: keep it
    // off the GUI thread.
    std::function<std::optional<QByteArray>(const ByteSource &imageData, int maxPixelSize,
                                            const CancellationToken &cancel)>
        makeThumbnail;
};

struct ThumbnailClientKey {
    using Value = ThumbnailClient;
    static constexpr const char *name = "thumbnailClient";
    static ThumbnailClient testValue();
};

} // namespace quorin
