#pragma once

#include "Clients/OCRClient.h"
#include "Clients/ThumbnailClient.h"
#include "Core/CancellationToken.h"
#include "Persistence/ClipboardRepository.h"

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

namespace quorin {

// The slow work after an image is stored: a JPEG thumbnail kept as an extra
// representation of the item, and its recognised text kept as the item's
// text, preview and character count.
//
// Two first-in, first-out queues, thumbnails and recognition, each emptied by
// one worker of its own at low priority, so a burst of copied images never
// runs more than one thumbnail and one recognition at a time. An image joins
// the recognition queue once its thumbnail is done: the two never read the
// same image's bytes at once (a large image would be held twice). An
// identifier is queued at most once per queue while it waits or runs. Enrichment never
// overwrites: an item with a thumbnail gets no second one, an item with text
// is not recognised. Repository failures are logged and the item skipped;
// nothing retries.
//
// enqueue() may be called from any thread and returns at once.
class ImageEnrichmentQueue {
public:
    // Longest side of a thumbnail, in pixels.
    static constexpr int thumbnailMaxPixelSize = 600;

    // `ocrEnabled` is asked once per image when its recognition begins.
    // `onOCRStored` is called on the recognition worker with the item and the
    // stored (possibly cut) text; it must return at once.
    ImageEnrichmentQueue(ClipboardRepository repository, ThumbnailClient thumbnail, OCRClient ocr,
                         std::function<bool()> ocrEnabled,
                         std::function<void(const ID<ClipboardItem> &item, const QString &text)> onOCRStored);
    // Stops: see shutdown().
    ~ImageEnrichmentQueue();
    ImageEnrichmentQueue(const ImageEnrichmentQueue &) = delete;
    ImageEnrichmentQueue &operator=(const ImageEnrichmentQueue &) = delete;

    void enqueue(const ID<ClipboardItem> &item);

    // Blocks until neither queue has work waiting or running.
    void waitUntilIdle();

    // Drops the waiting work, ends the thumbnail and the recognition under
    // way (they store nothing) and waits for both workers. Later enqueue()
    // calls do nothing.
    void shutdown();

private:
    struct Lane {
        std::deque<ID<ClipboardItem>> pending;
        std::set<ID<ClipboardItem>> queued; // waiting or running
        bool draining = false;
        QThreadPool worker;
    };

    void startDrain(Lane &lane, void (ImageEnrichmentQueue::*step)(const ID<ClipboardItem> &));
    void drain(Lane &lane, void (ImageEnrichmentQueue::*step)(const ID<ClipboardItem> &));
    void makeThumbnail(const ID<ClipboardItem> &item);
    void recognizeText(const ID<ClipboardItem> &item);
    std::optional<ByteSource> imageBytes(const ID<ClipboardItem> &item, bool skippingThumbnailed);

    const ClipboardRepository m_repository;
    const ThumbnailClient m_thumbnail;
    const OCRClient m_ocr;
    const std::function<bool()> m_ocrEnabled;
    const std::function<void(const ID<ClipboardItem> &, const QString &)> m_onOCRStored;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_stopped = false;
    // Cancelled by shutdown(); read by the thumbnail and the recognition
    // under way.
    const CancellationToken m_stopping;
    Lane m_thumbnails;
    Lane m_recognition;
};

} // namespace quorin
