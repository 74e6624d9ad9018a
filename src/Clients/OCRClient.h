#pragma once

#include "Core/ByteSource.h"
#include "Core/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// Text recognition in images.
struct OCRClient {
    // The text recognised in an encoded image; nothing when there is none to
    // report, or once `cancel` is cancelled (the recognition then ends soon).
    // Blocking, any thread: keep it off the GUI thread.
    std::function<std::optional<QString>(const ByteSource &imageData, const CancellationToken &cancel)> recognizeText;
};

struct OCRClientKey {
    using Value = OCRClient;
    static constexpr const char *name = "ocrClient";
    static OCRClient testValue();
};

} // namespace quorin
