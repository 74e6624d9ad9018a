#pragma once

#include "CaptureFeature/ImageEnrichmentQueue.h"
#include "CaptureFeature/IngestedCapture.h"
#include "Clients/LinkMetadataClient.h"
#include "Clients/OCRClient.h"
#include "Clients/SummaryClient.h"
#include "Clients/ThumbnailClient.h"
#include "Core/Clock.h"
#include "Domain/IgnoreRules.h"
#include "Domain/RawCapture.h"
#include "Persistence/ClipboardRepository.h"
#include "Persistence/PersistenceError.h"
#include "Settings/CapturePreferences.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// Turns one clipboard capture into a stored history item and starts its
// background enrichment.
//
// ingest() asks the ingest decision whether to keep the capture, stores it by
// content hash (a repeated copy touches the existing item), prunes the
// history to the retention preference and then starts, without waiting: web
// metadata for a link, a one-line summary for text of 80 to 12,000
// characters, and, through the image-enrichment queue, a thumbnail and
// recognised text for an image (whose recognised text may then be summarised).
// Each enrichment writes its result back through the repository and never
// replaces what an item already has; their failures are dropped silently.
//
// The preferences are read at each use, so a change applies from the next
// capture (or the next queued image) on.
//
// ingest() is called on the GUI thread. Every capture is decided (its
// classification hashes every byte) and stored on a worker of the pipeline's
// own, in the order of the calls: storing waits for the history's writer,
// which another thread may hold for seconds (a large deletion, sync), and the
// GUI thread never waits for it. The capture is released on that worker, and
// when it is a local file list or image it comes back without its
// representations: the GUI thread has no use for them, and releasing a
// million file entries there would stall it. The link and summary work runs
// on a low-priority pool of the pipeline's own.
//
// A capture that cannot be stored (a full disk, a history that refuses
// writes, a copy too large to read) is lost, which the user must learn:
// storeFailure() then says why, as the tray and the panel tell it, from the
// first such capture until the next one is stored.
class IngestPipeline : public QObject {
    Q_OBJECT

public:
    // What the pipeline works with, by name. Every operation must be set.
    struct Parameters {
        ClipboardRepository repository;
        ThumbnailClient thumbnail;
        OCRClient ocr;
        SummaryClient summary;
        LinkMetadataClient linkMetadata;
        // The preferences, read at each use, on any thread.
        std::function<CapturePreferences()> preferences;
        std::shared_ptr<Clock> clock;
    };

    explicit IngestPipeline(Parameters parameters);
    // Stops: see shutdown().
    ~IngestPipeline();
    IngestPipeline(const IngestPipeline &) = delete;
    IngestPipeline &operator=(const IngestPipeline &) = delete;

    // The stored capture, or nothing when it was ignored or storing it failed
    // (both logged); the future never holds an error. It finishes on the GUI
    // thread once the worker has stored it (and never, cancelled, when the
    // pipeline goes first), after the futures of the captures before it.
    QFuture<std::optional<IngestedCapture>> ingest(RawCapture capture);

    // Why the last capture that came to be stored could not be, in the
    // user's words (see storeFailureNotice); nothing before the first
    // failure and again once a capture is stored. Ignored captures change
    // nothing. Updated on the GUI thread when the capture's future finishes.
    const std::optional<QString> &storeFailure() const { return m_storeFailure; }

    // Blocks until the captures handed over so far are stored and the
    // enrichment started so far (link, summary, image) is done. For tests and
    // measurements.
    void waitUntilIdle();

    // Ends the background work, for when nothing ingests any more: captures
    // being stored are stored, waiting enrichment is dropped, enrichment under
    // way finishes, and the image queue takes no further images.
    void shutdown();

    // A summary as it is stored: white space collapsed, quotes and spaces
    // trimmed, at most 220 characters; nothing when nothing is left or it
    // only repeats `source` (ignoring case and spacing).
    static std::optional<QString> cleanedSummary(const QString &summary, const QString &source);

    // What the user is told when a capture cannot be stored:
    // "Copies can’t be saved: the disk is full", "...: the history is
    // read-only", or "Copies can’t be saved to the history" for any other
    // failure (its details are in the log).
    static QString storeFailureNotice(const PersistenceError &error);
    // What the user is told when a copy was too large to read: "A copy
    // wasn’t saved: it is over 50 MiB".
    static QString tooLargeNotice();

Q_SIGNALS:
    // storeFailure() changed: the first capture that could not be stored,
    // and the first one stored after such a failure. A failure that follows
    // another says nothing more.
    void storeFailureChanged(const std::optional<QString> &failure);

private:
    // What storing one capture came to: the stored capture, nothing for an
    // ignored one or a failure; whether it is in the history (also when the
    // prune after it failed); why it could not be stored.
    struct StoreOutcome {
        std::optional<IngestedCapture> stored;
        bool saved = false;
        std::optional<QString> failure;
    };

    // Decides, stores and prunes, then starts the enrichment; the copy is
    // dated copiedAt. Any thread.
    StoreOutcome store(const RawCapture &capture, const IgnoreRules &rules, const QDateTime &copiedAt);
    // Follows what storing came to in storeFailure(). GUI thread.
    std::optional<IngestedCapture> noteOutcome(StoreOutcome outcome);
    void scheduleLinkMetadata(const ID<ClipboardItem> &item, const ClassifiedContent &content);
    void scheduleSummary(const ID<ClipboardItem> &item, const ClassifiedContent &content);
    void scheduleOCRSummary(const ID<ClipboardItem> &item, const QString &text);
    void startSummary(const ID<ClipboardItem> &item, const QString &trimmedText);

    const ClipboardRepository m_repository;
    const SummaryClient m_summary;
    const LinkMetadataClient m_linkMetadata;
    const std::function<CapturePreferences()> m_preferences;
    const std::shared_ptr<Clock> m_clock;
    QThreadPool m_background;
    ImageEnrichmentQueue m_imageEnrichment;
    // Stores the captures, one at a time in order; declared last, so that it
    // is gone (waited for) before what it uses.
    QThreadPool m_storing;
    std::optional<QString> m_storeFailure;
};

} // namespace quorin
