/*
 * enqueue() adds an item to the thumbnail lane under m_mutex and starts a drain task if that lane
 * has none running. Each drain takes items one at a time, runs its step with the lock released,
 * and when a thumbnail step ends, hands the item to the recognition lane. The `draining` flag
 * keeps each lane to one drain task. waitUntilIdle() waits on m_idle, which is signalled each time
 * a drain ends. shutdown() marks the queue stopped, cancels m_stopping, drops waiting items and
 * waits for both workers.
 */
#include "CaptureFeature/ImageEnrichmentQueue.h"

#include "Core/Graphemes.h"
#include "Core/Logging.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/PersistenceError.h"

namespace quorin {

namespace {

void logFailure(const std::exception_ptr &error)
{
    qCWarning(lcImageEnrichment).noquote()
        << QStringLiteral("Image enrichment failed: %1").arg(debugDescription(PersistenceError::from(error)));
}

} // namespace

ImageEnrichmentQueue::ImageEnrichmentQueue(
    ClipboardRepository repository, ThumbnailClient thumbnail, OCRClient ocr, std::function<bool()> ocrEnabled,
    std::function<void(const ID<ClipboardItem> &item, const QString &text)> onOCRStored)
    : m_repository(std::move(repository))
    , m_thumbnail(std::move(thumbnail))
    , m_ocr(std::move(ocr))
    , m_ocrEnabled(std::move(ocrEnabled))
    , m_onOCRStored(std::move(onOCRStored))
{
    // Both lanes get one thread at low priority.
    for (Lane *lane : {&m_thumbnails, &m_recognition}) {
        lane->worker.setMaxThreadCount(1);
        lane->worker.setThreadPriority(QThread::LowPriority);
    }
}

ImageEnrichmentQueue::~ImageEnrichmentQueue()
{
    shutdown();
}

void ImageEnrichmentQueue::enqueue(const ID<ClipboardItem> &item)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped)
        return;
    // Every image goes to recognition after its thumbnail (see the class);
    // whether it is recognised is decided when its turn comes.
    if (m_thumbnails.queued.insert(item).second)
        m_thumbnails.pending.push_back(item);
    startDrain(m_thumbnails, &ImageEnrichmentQueue::makeThumbnail);
}

void ImageEnrichmentQueue::startDrain(Lane &lane, void (ImageEnrichmentQueue::*step)(const ID<ClipboardItem> &))
{
    // Every caller holds m_mutex. A running drain picks up items pushed while it runs, so a second
    // task would break the one-at-a-time rule.
    if (lane.draining || lane.pending.empty())
        return;
    lane.draining = true;
    // The lane is captured by reference; both lanes are members whose workers shutdown() waits
    // for.
    lane.worker.start([this, &lane, step] { drain(lane, step); });
}

void ImageEnrichmentQueue::drain(Lane &lane, void (ImageEnrichmentQueue::*step)(const ID<ClipboardItem> &))
{
    std::unique_lock lock(m_mutex);
    while (!lane.pending.empty()) {
        const ID<ClipboardItem> item = lane.pending.front();
        lane.pending.pop_front();
        // Unlocked while the step runs, so enqueue() is not held up by a slow thumbnail or
        // recognition.
        lock.unlock();
        (this->*step)(item);
        lock.lock();
        // Removed only after its step, so a request for the same item made while it runs is
        // ignored.
        lane.queued.erase(item);
        // The item goes on to recognition even when no thumbnail was made; only a stopped queue
        // stops the handoff.
        if (&lane == &m_thumbnails && !m_stopped && m_recognition.queued.insert(item).second) {
            m_recognition.pending.push_back(item);
            startDrain(m_recognition, &ImageEnrichmentQueue::recognizeText);
        }
    }
    // Cleared under the same lock in which `pending` was found empty, so an enqueue() after this
    // starts a new drain.
    lane.draining = false;
    m_idle.notify_all();
}

void ImageEnrichmentQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // A thumbnail drain marks recognition as draining before clearing its own flag, so there is no
    // moment when both flags read false while recognition work waits.
    m_idle.wait(lock, [this] { return !m_thumbnails.draining && !m_recognition.draining; });
}

void ImageEnrichmentQueue::shutdown()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_stopping.cancel();
        for (Lane *lane : {&m_thumbnails, &m_recognition}) {
            // Only waiting items leave `queued`; running ones are erased by their drain when their
            // step ends.
            for (const ID<ClipboardItem> &item : lane->pending)
                lane->queued.erase(item);
            lane->pending.clear();
        }
    }
    // Waits outside the lock, because the drains need m_mutex to finish.
    m_thumbnails.worker.waitForDone();
    m_recognition.worker.waitForDone();
}

void ImageEnrichmentQueue::makeThumbnail(const ID<ClipboardItem> &item)
{
    try {
        // An item that already has a thumbnail representation gets no second one.
        const std::optional<ByteSource> image = imageBytes(item, /*skippingThumbnailed=*/true);
        if (!image)
            return;
        const std::optional<QByteArray> thumbnail =
            m_thumbnail.makeThumbnail(*image, thumbnailMaxPixelSize, m_stopping);
        // A thumbnail that finishes after shutdown() or comes back empty is not stored.
        if (!thumbnail || thumbnail->isEmpty() || m_stopping.isCancelled())
            return;
        m_repository.storeImageThumbnail(item, *thumbnail);
    } catch (...) {
        logFailure(std::current_exception());
    }
}

void ImageEnrichmentQueue::recognizeText(const ID<ClipboardItem> &item)
{
    if (!m_ocrEnabled())
        return;
    try {
        const std::optional<ClipboardItem> stored = m_repository.item(item);
        if (!stored || stored->textContent)
            return; // recognition never replaces text
        const std::optional<ByteSource> image = imageBytes(item, /*skippingThumbnailed=*/false);
        if (!image)
            return;
        const std::optional<QString> text = m_ocr.recognizeText(*image, m_stopping);
        if (!text || text->isEmpty() || m_stopping.isCancelled())
            return;
        // Preview and count describe the whole text; only the stored text is cut.
        const QString cut = truncatedToUTF8ByteBoundary(*text, maxTextContentUTF8ByteCount);
        // The callback gets the cut text, and only when the repository reports that the update was
        // made.
        if (m_repository.updateImageOCR(item, cut, collapsedPreview(*text), graphemeCount(*text)))
            m_onOCRStored(item, cut);
    } catch (...) {
        logFailure(std::current_exception());
    }
}

std::optional<ByteSource> ImageEnrichmentQueue::imageBytes(const ID<ClipboardItem> &item, bool skippingThumbnailed)
{
    const std::optional<ClipboardItem> stored = m_repository.item(item);
    // A missing item or one that is not an image gives nothing.
    if (!stored || stored->kind != ContentKind::image)
        return std::nullopt;
    // The types first, then only the image's bytes: the item may hold the
    // same picture in several formats.
    const QList<QString> types = m_repository.representationTypes(item);
    if (skippingThumbnailed && types.contains(PasteboardTypeID::thumbnail))
        return std::nullopt;
    // The first image type, in the order the repository lists them.
    const auto image =
        std::find_if(types.begin(), types.end(), [](const QString &type) { return PasteboardTypeID::isImage(type); });
    if (image == types.end())
        return std::nullopt;
    // Read piece by piece as the clients hand them on: a large image is
    // never held whole here.
    return m_repository.representationBytes(item, *image);
}

} // namespace quorin
