/*
 * Keeps a stored copy on the clipboard after its owner goes. The constructor subscribes to the
 * pasteboard client's owner-gone and save-request events. follow() records, as each ingest
 * finishes, what became of the copy at that change count. An event that comes before its copy's
 * decision is parked in m_goneAtCount or m_saveRequest, and decided() replays it. keep() reads the
 * item's formats on a one-thread pool, then writes them on this object's thread, but only if the
 * clipboard's change count is still the expected one.
 */
#include "CaptureFeature/ClipboardKeeper.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Domain/PastePayload.h"
#include "Persistence/PersistenceError.h"

#include <QtConcurrentRun>

namespace quorin {

namespace {

// The formats the clipboard gets for a stored item, as a paste copies it,
// made as its rows are read (a list of a million files is read once and held
// once, as its text/uri-list); nothing when it cannot be read or has nothing
// to offer. Any thread.
std::optional<PasteboardFormats> storedFormats(const ClipboardRepository &repository,
                                               const PasteboardClient &pasteboard, const ID<ClipboardItem> &item,
                                               ContentKind kind)
{
    // Set only when some representation passes the filter, so formats are returned only when at
    // least one was added to the sink.
    bool offered = false;
    try {
        // The repository's rows are fed to the sink one at a time as they are read, so the whole
        // item is never gathered first.
        PasteboardFormats formats = pasteboard.streamedFormats(0, [&](const PasteboardClient::RepresentationSink &add) {
            repository.forEachRepresentation(item, [&](const QString &uti, QByteArrayView bytes) {
                // Representations that a paste of this kind would not carry are skipped.
                if (!pastePayloadKeeps(uti, false, kind))
                    return;
                offered = true;
                add(uti, bytes);
            });
        });
        if (!offered)
            return std::nullopt;
        return formats;
    } catch (...) {
        qCWarning(lcCapture).noquote() << QStringLiteral("Could not read %1 to keep it on the clipboard: %2")
                                              .arg(item.description(),
                                                   debugDescription(PersistenceError::from(std::current_exception())));
        return std::nullopt;
    }
}

void logLeft()
{
    qCDebug(lcCapture) << "Clipboard left to go with its owner: its copy was not stored";
}

} // namespace

ClipboardKeeper::ClipboardKeeper(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_pasteboard(parameters.pasteboard)
    , m_repository(parameters.repository)
    , m_isRecording(parameters.isRecording)
    , m_clock(parameters.clock)
    , m_decisionWait(parameters.decisionWait)
{
    // isRecording is called without a check in saveRequested, so it must be given.
    QUORIN_REQUIRE_FIELD(parameters, isRecording);
    // One thread, so item reads run one at a time, in the order they were asked for.
    m_loading.setMaxThreadCount(1);
    // Subscriptions come last, once every member their callbacks touch is set; they are cancelled
    // first in the destructor.
    m_ownerGone = m_pasteboard.ownerGone([this](qint64 ownedAtCount) { ownerGone(ownedAtCount); });
    m_saveRequests = m_pasteboard.saveRequests([this](qint64 ownedAtCount, PasteboardClient::SaveAnswer answer) {
        saveRequested(ownedAtCount, std::move(answer));
    });
}

ClipboardKeeper::~ClipboardKeeper()
{
    // Cancelling first means no new event can arrive while a parked request is answered. That
    // request is told no, so its owner is not left waiting.
    m_saveRequests.cancel();
    m_ownerGone.cancel();
    if (m_saveRequest)
        std::exchange(m_saveRequest, std::nullopt)->answer(false);
}

QFuture<std::optional<IngestedCapture>> ClipboardKeeper::follow(qint64 changeCount,
                                                                const QFuture<std::optional<IngestedCapture>> &stored)
{
    // Runs on this object's thread, so decided() changes the keeper's state there. A future that
    // ended without a result counts as a copy that was not stored, and the ingest result is passed
    // on unchanged.
    return continueOn(this, stored, [this, changeCount](const QFuture<std::optional<IngestedCapture>> &finished) {
        std::optional<IngestedCapture> ingested = finishedResult(finished).value_or(std::nullopt);
        decided(Decision{changeCount,
                         ingested ? std::optional(Stored{ingested->itemID, ingested->content.kind}) : std::nullopt});
        return ingested;
    });
}

// Only the last decision is held. After decisions for counts 5 and then 6, asking for 5 finds
// nothing and is treated as undecided.
std::optional<ClipboardKeeper::Decision> ClipboardKeeper::decisionAt(qint64 changeCount) const
{
    if (m_lastDecision && m_lastDecision->changeCount == changeCount)
        return m_lastDecision;
    return std::nullopt;
}

// Replays any parked save request, and then any parked owner departure, whose count matches this
// decision. Parked events for other counts stay as they are.
void ClipboardKeeper::decided(const Decision &decision)
{
    m_lastDecision = decision;
    if (m_saveRequest && m_saveRequest->ownedAtCount == decision.changeCount) {
        SaveRequest request = std::move(*std::exchange(m_saveRequest, std::nullopt));
        saveRequested(request.ownedAtCount, std::move(request.answer));
    }
    if (m_goneAtCount == decision.changeCount) {
        // Cleared before the call, so the parked departure is handled once.
        m_goneAtCount.reset();
        ownerGone(decision.changeCount);
    }
}

void ClipboardKeeper::ownerGone(qint64 ownedAtCount)
{
    const std::optional<Decision> decision = decisionAt(ownedAtCount);
    if (!decision) {
        // Its capture may still be on its way.
        m_goneAtCount = ownedAtCount;
        return;
    }
    if (!decision->stored)
        return logLeft();
    // Expects the count one past the owner's. For example, owned at 7, the formats are written
    // only if the clipboard reads 8 once they are loaded; any other count leaves the clipboard
    // alone.
    keep(*decision->stored, ownedAtCount + 1, [](bool kept) {
        if (kept)
            qCInfo(lcCapture) << "Clipboard kept after its owner went away";
    });
}

void ClipboardKeeper::saveRequested(qint64 ownedAtCount, PasteboardClient::SaveAnswer answer)
{
    // Only one save request is held: an earlier one is answered no before the new one is looked
    // at.
    if (m_saveRequest)
        std::exchange(m_saveRequest, std::nullopt)->answer(false);
    const std::optional<Decision> decision = decisionAt(ownedAtCount);
    if (!decision) {
        // While recording is off, no capture will come to decide the request, so it is refused at
        // once.
        if (!m_isRecording())
            return answer(false);
        // Wait for the capture of the copy to be stored or dropped.
        m_saveRequest = SaveRequest{ownedAtCount, std::move(answer), m_clock->schedule(m_decisionWait, [this] {
                                        if (m_saveRequest)
                                            std::exchange(m_saveRequest, std::nullopt)->answer(false);
                                    })};
        return;
    }
    if (!decision->stored) {
        logLeft();
        return answer(false);
    }
    // Unlike an owner that went away, a save request expects the count unchanged. The answer moves
    // into `done`, so it is given once, when the read ends.
    keep(*decision->stored, ownedAtCount, [answer = std::move(answer)](bool kept) {
        if (kept)
            qCInfo(lcCapture) << "Clipboard kept as its owner asked when it quit";
        answer(kept);
    });
}

void ClipboardKeeper::keep(const Stored &stored, qint64 expectedCount, std::function<void(bool kept)> done)
{
    const QFuture<std::optional<PasteboardFormats>> loaded =
        QtConcurrent::run(&m_loading, storedFormats, m_repository, m_pasteboard, stored.item, stored.kind);
    continueOn(this, loaded,
               [this, expectedCount, done = std::move(done)](const QFuture<std::optional<PasteboardFormats>> &read) {
                   // A read that failed or found nothing is not written; the count is checked on
                   // this thread just before the write.
                   const std::optional<PasteboardFormats> formats = finishedResult(read).value_or(std::nullopt);
                   // Another copy since: that one is the clipboard's now.
                   if (!formats || m_pasteboard.changeCount() != expectedCount)
                       return done(false);
                   m_pasteboard.writeFormats(*formats);
                   done(true);
               });
}

} // namespace quorin
