#include "ClientsLive/OCRClientLive.h"

#include "Imaging/ImageDecoder.h"
#include "Imaging/TextRecognizer.h"

#include <memory>
#include <mutex>

namespace quorin {

namespace {

struct SharedEngine {
    std::mutex mutex;
    TextRecognizer recognizer;
};

} // namespace

OCRClient liveOCRClient()
{
    auto engine = std::make_shared<SharedEngine>();
    return OCRClient{
        .recognizeText = [engine](const QByteArray &imageData,
                                  const CancellationToken &cancel) -> std::optional<QString> {
            // Decoding needs no engine and runs before the lock is taken.
            const auto image = ImageDecoder::decode(imageData);
            if (!image || cancel.isCancelled())
                return std::nullopt;
            const std::lock_guard lock(engine->mutex);
            return engine->recognizer.recognize(*image, [&cancel] { return cancel.isCancelled(); });
        },
    };
}

} // namespace quorin
