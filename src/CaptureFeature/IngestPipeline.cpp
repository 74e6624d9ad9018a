/*
 * ingest() reads the ignore rules and the copy time on the caller's thread, then runs store() on a
 * one-thread storing pool. store() decides whether to keep the capture, upserts it, prunes the
 * history, and schedules link metadata and summaries on a two-thread low-priority pool and images
 * on the enrichment queue. The result returns through continueOn to this object's thread. There
 * noteOutcome() keeps the current store-failure notice and emits storeFailureChanged when it
 * changes. Recognised text from the enrichment queue may start a summary, which sets the order in
 * which waitUntilIdle() and shutdown() wait.
 */
#include "CaptureFeature/IngestPipeline.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Graphemes.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Domain/Classification.h"
#include "Domain/IngestDecision.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/PersistenceError.h"

#include <QLocale>
#include <QUrl>
#include <QtConcurrentRun>

namespace quorin {

namespace {

// Text summarised, in characters, after trimming.
constexpr qsizetype minimumSummarySourceLength = 80;
// Longest text summarised, in characters.
constexpr qsizetype maximumSummarySourceLength = 12000;
// Longest summary kept, in characters.
constexpr qsizetype maximumSummaryLength = 220;

// A text of 100 UTF-16 units made of surrogate pairs is 50 characters, so it passes the cheap
// bound but fails the grapheme count.
bool isSummarySourceLength(const QString &trimmed)
{
    // Cheap bounds first: a character is at least one UTF-16 unit and at most
    // the whole text.
    if (trimmed.size() < minimumSummarySourceLength)
        return false;
    const qsizetype characters = graphemeCount(trimmed);
    return characters >= minimumSummarySourceLength && characters <= maximumSummarySourceLength;
}

// Runs a link or summary task. A repository failure ends it without a word,
// as a service that answers nothing does; anything else is a fault of
// Quorin's own, and logged as one.
template<typename Task>
void runEnrichment(const char *name, Task task)
{
    try {
        // Persistence failures are swallowed on purpose; any other exception is logged as
        // critical.
        task();
    } catch (const PersistenceError &) {
    } catch (...) {
        qCCritical(lcCapture).noquote()
            << QStringLiteral("%1 task failed unexpectedly: %2").arg(QLatin1String(name), currentExceptionText());
    }
}

bool hasAnyLinkField(const ClipboardItem &item)
{
    // Any one link field counts as metadata already fetched.
    return item.linkTitle || item.linkDescription || item.linkImageURL || item.linkSiteName;
}

} // namespace

// The enrichment queue is built here with a callback on `this`. It runs on the recognition worker
// and may start a summary; the OCR flag is read from a copy of the preferences function.
IngestPipeline::IngestPipeline(Parameters parameters)
    : m_repository(parameters.repository)
    , m_summary(parameters.summary)
    , m_linkMetadata(parameters.linkMetadata)
    , m_preferences(parameters.preferences)
    , m_clock(parameters.clock)
    , m_imageEnrichment(
          parameters.repository, parameters.thumbnail, parameters.ocr,
          [preferences = parameters.preferences] { return preferences().recognizesText; },
          [this](const ID<ClipboardItem> &item, const QString &text) { scheduleOCRSummary(item, text); })
{
    QUORIN_REQUIRE_FIELD(parameters, preferences);
    // Link and summary tasks, two at a time, at low priority.
    m_background.setThreadPriority(QThread::LowPriority);
    m_background.setMaxThreadCount(2);
    // One thread, so captures are stored one at a time, in the order they were handed in.
    m_storing.setMaxThreadCount(1);
}

IngestPipeline::~IngestPipeline()
{
    shutdown();
}

QFuture<std::optional<IngestedCapture>> IngestPipeline::ingest(RawCapture capture)
{
    // Read now, so a capture is judged by the rules in force when it arrived.
    const IgnoreRules rules = m_preferences().ignoreRules;
    // A copy is dated when it was made, not when its turn at the writer comes.
    const QDateTime copiedAt = m_clock->now();
    const QFuture<StoreOutcome> stored =
        QtConcurrent::run(&m_storing, [this, capture = std::move(capture), rules, copiedAt]() mutable {
            // The only reference: the capture is released here, on the worker.
            const RawCapture owned = std::move(capture);
            StoreOutcome outcome = store(owned, rules, copiedAt);
            std::optional<IngestedCapture> &stored = outcome.stored;
            // Only local files and images lose their representations in the result; remote
            // captures and other kinds keep theirs.
            if (stored && !stored->isRemote
                && (stored->content.kind == ContentKind::file || stored->content.kind == ContentKind::image))
                stored->content.representations.clear(); // released here, not on the GUI thread
            return outcome;
        });
    return continueOn(this, stored, [this](const QFuture<StoreOutcome> &finished) {
        // store() reports its failures itself: anything else is a fault.
        const auto fault = [] {
            qCCritical(lcCapture).noquote()
                << QStringLiteral("Ingest failed unexpectedly: %1").arg(currentExceptionText());
        };
        // An exception from the task is logged as a fault and gives no capture, and the failure
        // notice is not touched.
        std::optional<StoreOutcome> outcome = finishedResult(finished, fault);
        return outcome ? noteOutcome(std::move(*outcome)) : std::nullopt;
    });
}

std::optional<IngestedCapture> IngestPipeline::noteOutcome(StoreOutcome outcome)
{
    // The notice sticks: a save clears it, a failure sets it only when none is held, and a result
    // that is neither leaves it. For example, "disk is full" stays through later ignored copies
    // until a save succeeds, which emits nothing.
    std::optional<QString> failure = m_storeFailure;
    if (outcome.saved)
        failure.reset();
    else if (outcome.failure && !failure)
        failure = outcome.failure;
    if (failure != m_storeFailure) {
        m_storeFailure = failure;
        Q_EMIT storeFailureChanged(m_storeFailure);
    }
    return std::move(outcome.stored);
}

IngestPipeline::StoreOutcome IngestPipeline::store(const RawCapture &capture, const IgnoreRules &rules,
                                                   const QDateTime &copiedAt)
{
    const bool isRemote = capture.typeIdentifiers.contains(QString(PasteboardTypeID::remoteClipboard));
    const IngestDecision decision = decideIngest(capture, rules);
    // An ignored capture is logged with its reason; only a too-large copy reports a failure
    // notice.
    if (decision.isIgnore()) {
        qCDebug(lcCapture).noquote() << QStringLiteral("Ignored capture (%1)").arg(ignoreReasonName(decision.reason()));
        // A copy too large to read is lost as one that cannot be saved is.
        if (decision.reason() == IgnoreReason::tooLarge)
            return {.stored = std::nullopt, .saved = false, .failure = tooLargeNotice()};
        return {};
    }
    const ClassifiedContent &content = decision.content();

    // One instant for the store and the prune.
    const QDateTime &now = copiedAt;
    std::optional<ID<ClipboardItem>> item;
    // Logs the error being handled.
    const auto failed = [] {
        const PersistenceError error = PersistenceError::from(std::current_exception());
        qCWarning(lcCapture).noquote() << QStringLiteral("Ingest failed: %1").arg(debugDescription(error));
        return error;
    };
    try {
        item = m_repository.upsertByHash(content, capture.sourceBundleID, now);
    } catch (...) {
        // failed() logs the error and returns it, so the notice can match the cause.
        return {.stored = std::nullopt, .saved = false, .failure = storeFailureNotice(failed())};
    }
    try {
        // The capacity is read per capture, at storing time.
        m_repository.prune(m_preferences().historyCapacity, now);
    } catch (...) {
        // The copy is in the history all the same, without its enrichment.
        failed();
        // A prune failure still counts as saved, clearing any notice, but the caller gets no
        // capture and no enrichment is scheduled.
        return {.stored = std::nullopt, .saved = true, .failure = std::nullopt};
    }

    // Scheduled from the storing worker; QThreadPool::start and enqueue() accept calls from any
    // thread.
    scheduleLinkMetadata(*item, content);
    scheduleSummary(*item, content);
    if (content.kind == ContentKind::image)
        m_imageEnrichment.enqueue(*item);
    return {.stored = IngestedCapture{*item, content, capture.sourceBundleID, isRemote},
            .saved = true,
            .failure = std::nullopt};
}

void IngestPipeline::waitUntilIdle()
{
    // Storing starts enrichment, and recognised text may start a summary.
    m_storing.waitForDone();
    // Storing is waited for first, since it enqueues enrichment; enrichment before the background
    // pool, since recognised text may start a summary.
    m_imageEnrichment.waitUntilIdle();
    m_background.waitForDone();
}

void IngestPipeline::shutdown()
{
    // Captures already handed in are still stored, not dropped.
    m_storing.waitForDone();
    // Stopped before the background pool, so no recognised text starts a summary after the pool is
    // cleared.
    m_imageEnrichment.shutdown();
    // Tasks not yet started are dropped; running ones are waited for.
    m_background.clear();
    m_background.waitForDone();
}

void IngestPipeline::scheduleLinkMetadata(const ID<ClipboardItem> &item, const ClassifiedContent &content)
{
    // Only link captures with text are fetched.
    if (content.kind != ContentKind::link || !content.textContent)
        return;
    const QString trimmed = content.textContent->trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // Empty or invalid links under strict parsing are skipped.
    if (trimmed.isEmpty() || !url.isValid())
        return;
    // Captures copies of the repository and the client, not `this`.
    m_background.start([repository = m_repository, linkMetadata = m_linkMetadata, item, url] {
        runEnrichment("Link metadata", [&] {
            const std::optional<ClipboardItem> stored = repository.item(item);
            if (stored && hasAnyLinkField(*stored))
                return; // fetched once is enough
            const std::optional<LinkMetadata> metadata = linkMetadata.metadata(url);
            if (!metadata || metadata->isEmpty())
                return;
            repository.updateLinkMetadata(item, *metadata);
        });
    });
}

void IngestPipeline::scheduleSummary(const ID<ClipboardItem> &item, const ClassifiedContent &content)
{
    // Every kind is listed, with no default.
    switch (content.kind) {
    case ContentKind::text:
    case ContentKind::richText:
    case ContentKind::image:
    case ContentKind::link:
        break;
    case ContentKind::file:
    case ContentKind::color:
        return;
    }
    // The summary preference is read at storing time.
    if (!content.textContent || !m_preferences().summarizes)
        return;
    const QString trimmed = content.textContent->trimmed();
    if (isSummarySourceLength(trimmed))
        startSummary(item, trimmed);
}

void IngestPipeline::scheduleOCRSummary(const ID<ClipboardItem> &item, const QString &text)
{
    if (!m_preferences().summarizes)
        return;
    const QString trimmed = text.trimmed();
    if (isSummarySourceLength(trimmed))
        startSummary(item, trimmed);
}

void IngestPipeline::startSummary(const ID<ClipboardItem> &item, const QString &trimmedText)
{
    m_background.start([repository = m_repository, summary = m_summary, item, text = trimmedText] {
        runEnrichment("Summary", [&] {
            const std::optional<ClipboardItem> stored = repository.item(item);
            // A blank stored summary counts as none.
            if (stored && stored->summary && !stored->summary->trimmed().isEmpty())
                return; // a summary is never replaced
            const std::optional<QString> result = summary.summarize(text);
            if (!result)
                return;
            // A summary that cleaning rejects is not stored.
            if (const std::optional<QString> cleaned = cleanedSummary(*result, text))
                repository.updateSummary(item, cleaned);
        });
    });
}

QString IngestPipeline::tooLargeNotice()
{
    // Whole MiB, rounded down by integer division.
    return QStringLiteral("A copy wasn’t saved: it is over %1 MiB").arg(maxRepresentationByteCount / (1024 * 1024));
}

QString IngestPipeline::storeFailureNotice(const PersistenceError &error)
{
    // SQLite's own messages for SQLITE_FULL and SQLITE_READONLY, which the
    // error's description carries.
    const QString &description = error.description();
    // Matches the English text of those messages inside the description.
    if (description.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("Copies can’t be saved: the disk is full");
    if (description.contains(QLatin1String("readonly database")))
        return QStringLiteral("Copies can’t be saved: the history is read-only");
    return QStringLiteral("Copies can’t be saved to the history");
}

std::optional<QString> IngestPipeline::cleanedSummary(const QString &summary, const QString &source)
{
    // For example, a summary ` "Hello world" ` simplifies to `"Hello world"` and trims to `Hello
    // world`. Against the source "hello  world" it matches in lower case, so nothing is returned.
    QString cleaned = summary.simplified();
    static const QString trimmedCharacters = QStringLiteral("\"'` ");
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    // Strips quotes, backticks and spaces from both ends; the `begin < end` bounds stop an
    // all-quote summary from running past its end.
    while (begin < end && trimmedCharacters.contains(cleaned.at(begin)))
        ++begin;
    while (end > begin && trimmedCharacters.contains(cleaned.at(end - 1)))
        --end;
    cleaned = cleaned.mid(begin, end - begin);
    if (cleaned.isEmpty())
        return std::nullopt;
    const QLocale locale;
    // Compared in lower case under the default locale, after whitespace is simplified.
    if (locale.toLower(cleaned) == locale.toLower(source.simplified()))
        return std::nullopt; // only repeats the text
    // Cut to at most 220 characters, in UTF-16 units, so no character is split.
    return cleaned.left(graphemePrefixLength(cleaned, maximumSummaryLength));
}

} // namespace quorin
