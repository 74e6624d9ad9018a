/*
 * Runs pastes one at a time. perform queues a request with its promise. startNext takes the front
 * request when no paste is busy, loads the item's formats on the loading pool, writes the
 * clipboard, and marks the item used. It then either stops at a copy-only outcome or posts the
 * paste keystroke on the keystroke pool, and fulfils the promise only after the mark has finished.
 * prepare starts a read ahead on its own pool for an expected request. A paste for the same
 * request takes that read over, and can write the formats before the read ends through an early
 * outline of their types. After a load that held many representations, a single-shot timer returns
 * freed memory once pastes stop.
 */
#include "PasteFeature/PasteEngine.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/FreedMemory.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Domain/PastePayload.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/TrackingParameters.h"
#include "Persistence/PersistenceError.h"

#include <QScopeGuard>
#include <QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

// Prefixes the error's message so log lines name where the failure came from.
QString describe(const PasteInjectionError &error)
{
    return QStringLiteral("PasteInjectionError.") + error.message();
}

// Shared warning for repository failures on every load path, so callers only have to return an
// empty result.
void logLoadFailure(const PasteRequest &request, const std::exception_ptr &failure)
{
    qCWarning(lcPaste).noquote() << QStringLiteral("paste: could not load representations for %1: %2")
                                        .arg(request.itemID.description(),
                                             debugDescription(PersistenceError::from(failure)));
}

// False for an empty list; the comparison is on exact UTI.
bool hasType(const QList<RawRepresentation> &representations, QLatin1StringView uti)
{
    return std::any_of(representations.begin(), representations.end(),
                       [uti](const RawRepresentation &representation) { return representation.uti == uti; });
}

} // namespace

PasteEngine::PasteEngine(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_repository(parameters.repository)
    , m_pasteboard(parameters.pasteboard)
    , m_injection(parameters.injection)
    , m_permissions(parameters.permissions)
    , m_focus(parameters.focus)
    , m_preferences(parameters.preferences)
    , m_now(parameters.now)
{
    // These are called later without checks: m_preferences() in prepare and startNext, m_now() and
    // rememberedWindowPasteKeystroke() in proceed.
    QUORIN_REQUIRE_FIELD(parameters, preferences);
    QUORIN_REQUIRE_FIELD(parameters, now);
    QUORIN_REQUIRE_FIELD(parameters.focus, rememberedWindowPasteKeystroke);
    // One thread per pool keeps each pool's tasks in submission order. On the loading pool, loads,
    // marks and the trim never overlap.
    m_keystrokes.setMaxThreadCount(1);
    m_preparing.setMaxThreadCount(1);
    m_loading.setMaxThreadCount(1);
    m_trim.setSingleShot(true);
    m_trim.setInterval(trimDelay);
    // The trim is queued on the loading pool, behind any load or mark still running there.
    connect(&m_trim, &QTimer::timeout, this, [this] {
        m_trimOwed = false;
        m_loading.start([] { returnFreedMemory(); });
    });
}

PasteEngine::~PasteEngine()
{
    // A read ahead that has not begun never does: quitting waits for none.
    prepare(std::nullopt);
}

QFuture<PasteOutcome> PasteEngine::perform(const PasteRequest &request)
{
    // Started now so the caller's future runs until finish() adds the outcome.
    auto promise = std::make_shared<QPromise<PasteOutcome>>();
    promise->start();
    QFuture<PasteOutcome> future = promise->future();
    m_waiting.push_back(Waiting{request, promise});
    // Returns at once if another paste is busy; each finish is followed by startNext, which drains
    // the queue.
    startNext();
    return future;
}

void PasteEngine::prepare(const std::optional<PasteRequest> &request)
{
    // The same request is already being read ahead, so it is kept rather than restarted.
    if (request && m_preparation && m_preparation->request == *request)
        return;
    // The old read only checks this flag before it begins, so a read already past that point still
    // runs to its end.
    if (m_preparation)
        m_preparation->dropped->store(true);
    m_preparation.reset();
    if (!request)
        return;
    auto dropped = std::make_shared<std::atomic_bool>(false);
    auto outline = std::make_shared<QPromise<std::optional<Outline>>>();
    outline->start();
    // The link-cleaning preference is captured now; takeOrLoad ignores this read if the preference
    // differs when the paste comes.
    m_preparation = Preparation{*request,
                                QtConcurrent::run(&m_preparing, &PasteEngine::readAhead, m_repository, m_pasteboard,
                                                  *request, m_preferences().cleansLinksByDefault, dropped, outline),
                                outline->future(), dropped};
}

std::optional<PasteEngine::Prepared>
PasteEngine::readAhead(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                       const PasteRequest &request, bool cleanLinksByDefault,
                       const std::shared_ptr<std::atomic_bool> &dropped,
                       const std::shared_ptr<QPromise<std::optional<Outline>>> &outline)
{
    // Told, with nothing or not, before the rows are read: a paste waits for it.
    auto told = qScopeGuard([&outline] { outline->finish(); });
    // Checked only here, before any repository access.
    if (dropped->load())
        return std::nullopt;
    std::optional<ClipboardItem> item;
    try {
        item = repository.item(request.itemID);
    } catch (...) {
        return std::nullopt; // the paste reads it again, and says why it cannot
    }
    // A missing item, or one of at most inlineLoadBytes, is not read ahead: load reads such items
    // quickly when the paste comes.
    if (!item || item->byteSize <= inlineLoadBytes)
        return std::nullopt;
    // Where the formats show as they are made, for a paste that does not
    // wait for them.
    std::shared_ptr<PasteboardFormatsInProgress> shown;
    // Only items pasted as stored have their types known before their rows are read, so only they
    // get an outline.
    if (pastesAsStored(*item, request, cleansLinks(*item, request, cleanLinksByDefault))) {
        shown = std::make_shared<PasteboardFormatsInProgress>();
        // The types storedFormats() keeps, in the same order.
        try {
            QList<QString> types;
            bool hasPlainText = false;
            for (const QString &uti : repository.representationTypes(request.itemID)) {
                hasPlainText = hasPlainText || uti == PasteboardTypeID::plainText;
                if (pastePayloadKeeps(uti, request.plainTextOnly, item->kind))
                    types.append(uti);
            }
            // Mirrors storedFormats, which adds the item's text as plain text under the same
            // conditions and in last place.
            if (request.plainTextOnly && !hasPlainText && item->textContent && !item->textContent->isEmpty())
                types.append(QString(PasteboardTypeID::plainText));
            // With no types to list, no outline is given, and takeOrLoad falls back to waiting for
            // the whole read.
            if (!types.isEmpty())
                outline->addResult(Outline{*item, cleanLinksByDefault, std::move(types), shown});
        } catch (...) {
            // Without an outline the paste waits for the read, which says
            // what fails.
        }
    }
    // The guard would finish the outline only after load returns; finishing it here lets a waiting
    // paste use it while the rows are still being read.
    told.dismiss();
    outline->finish();
    // Passing shown lets storedFormats report the formats as they are built, for a paste that took
    // the outline.
    return Prepared{*item, cleanLinksByDefault, load(repository, pasteboard, request, cleanLinksByDefault, shown)};
}

// Only link items, never with replacement text. Example: automatic mode with cleansLinksByDefault
// true gives true; automatic with false gives false.
bool PasteEngine::cleansLinks(const ClipboardItem &item, const PasteRequest &request, bool cleanLinksByDefault)
{
    return item.kind == ContentKind::link && !request.replacementText
           && (request.urlCleaning == URLCleaningMode::clean
               || (request.urlCleaning == URLCleaningMode::automatic && cleanLinksByDefault));
}

// Large items that need no change to their text or links are copied row by row instead of being
// built into a payload.
bool PasteEngine::pastesAsStored(const ClipboardItem &item, const PasteRequest &request, bool cleanLinks)
{
    return item.byteSize > inlineLoadBytes && !request.replacementText && !request.transform && !cleanLinks;
}

PasteEngine::Loaded PasteEngine::takeOrLoad(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                                            const PasteRequest &request, bool cleanLinksByDefault,
                                            const std::optional<QFuture<std::optional<Prepared>>> &ahead,
                                            const std::optional<QFuture<std::optional<Outline>>> &outline)
{
    // The early path is tried only while the read ahead is still running and an outline was
    // promised.
    if (ahead && outline && !ahead->isFinished()) {
        // Return came before the read ahead ended: its formats are written
        // as they come, when the item is still as it was when the read began.
        const std::optional<Outline> told = finishedResult(*outline).value_or(std::nullopt);
        if (told && told->cleanLinksByDefault == cleanLinksByDefault) {
            std::optional<ClipboardItem> current;
            try {
                current = repository.item(request.itemID);
            } catch (...) {
                // Waited for below; load() reports what fails.
            }
            // Any write to the row since the outline was made (an edit, a merge) makes the item
            // differ, so the slower path below is taken.
            if (current && *current == told->item) {
                // Maps the finished read to its formats. It gives nothing when the read failed or
                // produced a payload instead of formats.
                QFuture<std::optional<PasteboardFormats>> formats = QFuture<std::optional<Prepared>>(*ahead).then(
                    QtFuture::Launch::Sync, [](std::optional<Prepared> prepared) -> std::optional<PasteboardFormats> {
                        if (!prepared || !prepared->loaded.writable)
                            return std::nullopt;
                        if (auto *made = std::get_if<PasteboardFormats>(&*prepared->loaded.writable))
                            return std::move(*made);
                        return std::nullopt;
                    });
                // The clipboard gets the type list now and the formats once this future resolves;
                // progress is reported through shown.
                return {Writable(Later{told->types, std::move(formats), told->shown})};
            }
        }
    }
    if (ahead) {
        // Waits for a read still under way: it began before this paste did.
        std::optional<Prepared> prepared = finishedResult(*ahead).value_or(std::nullopt);
        // A read made under another link-cleaning preference, or one that yielded nothing, is not
        // used.
        if (prepared && prepared->loaded.writable && prepared->cleanLinksByDefault == cleanLinksByDefault) {
            // What the card shows now is what is pasted: an item written
            // since (its text edited, a copy of it merged) is read anew.
            std::optional<ClipboardItem> current;
            try {
                current = repository.item(request.itemID);
            } catch (...) {
                // load() reads it again and reports what fails.
            }
            if (current && *current == prepared->item)
                return std::move(prepared->loaded);
        }
    }
    // Fallback: a fresh read with no progress sink.
    return load(repository, pasteboard, request, cleanLinksByDefault);
}

void PasteEngine::startNext()
{
    if (m_busy || m_waiting.empty())
        return;
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_busy = true;
    // Not while a paste runs: the trim waits for the panel to have slid away.
    m_trim.stop();
    std::optional<QFuture<std::optional<Prepared>>> ahead;
    std::optional<QFuture<std::optional<Outline>>> outline;
    // Reset without setting the dropped flag, so the handed-over read keeps running for this
    // paste.
    if (m_preparation && m_preparation->request == next.request) {
        ahead = m_preparation->reading;
        outline = m_preparation->outline;
        m_preparation.reset();
    } else {
        prepare(std::nullopt); // not what this paste writes
    }
    const QFuture<Loaded> loaded =
        QtConcurrent::run(&m_loading, &PasteEngine::takeOrLoad, m_repository, m_pasteboard, next.request,
                          m_preferences().cleansLinksByDefault, ahead, outline);
    continueOn(this, loaded, [this, next = std::move(next)](const QFuture<Loaded> &finished) {
        Loaded result;
        try {
            // A default Loaded carries no writable, so write() fails and the outcome is failed.
            result = QFuture<Loaded>(finished).takeResult();
        } catch (...) {
            // load() reports the repository's failures itself.
            qCCritical(lcPaste).noquote()
                << QStringLiteral("paste: loading failed unexpectedly: %1").arg(currentExceptionText());
        }
        // Owed trims accumulate until the timer fires after a finish.
        m_trimOwed = m_trimOwed || result.freedManyBlocks;
        proceed(next, result.writable);
    });
}

PasteEngine::Loaded PasteEngine::load(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                                      const PasteRequest &request, bool cleanLinksByDefault,
                                      const std::shared_ptr<PasteboardFormatsInProgress> &shown)
{
    std::optional<ClipboardItem> item;
    try {
        item = repository.item(request.itemID);
    } catch (...) {
        logLoadFailure(request, std::current_exception());
        return {};
    }
    // A missing item means no cleaning, but payloadFor still reads its representations.
    const bool cleanLinks = item && cleansLinks(*item, request, cleanLinksByDefault);
    if (item && pastesAsStored(*item, request, cleanLinks))
        return {storedFormats(repository, pasteboard, request, *item, shown)};
    std::optional<PasteboardPayload> payload = payloadFor(repository, request, item, cleanLinks);
    // Small items, empty payloads and failed reads are returned as a payload or as nothing; only
    // large payloads are turned into drag formats.
    if (!payload || payload->representations.isEmpty() || !item || item->byteSize <= inlineLoadBytes)
        return {payload ? std::optional<Writable>(std::move(*payload)) : std::nullopt};
    Loaded loaded{Writable(pasteboard.dragFormats(*payload)),
                  payload->representations.size() >= trimAfterRepresentations};
    payload.reset();
    return loaded;
}

void PasteEngine::markUsed(const ClipboardRepository &repository, const ID<ClipboardItem> &item, const QDateTime &now)
{
    try {
        // A failed touch is only logged; the paste itself is unaffected.
        repository.touch(item, now);
    } catch (...) {
        qCWarning(lcPaste).noquote() << QStringLiteral("paste: touch failed for %1: %2")
                                            .arg(item.description(),
                                                 debugDescription(PersistenceError::from(std::current_exception())));
    }
}

void PasteEngine::finish(const std::shared_ptr<QPromise<PasteOutcome>> &promise, const PasteOutcome &outcome)
{
    // Free before the caller hears of it: a paste it asks for then starts.
    m_busy = false;
    // (Re)started: a later paste postpones it.
    if (m_trimOwed)
        m_trim.start();
    promise->addResult(outcome);
    promise->finish();
}

void PasteEngine::finishAfter(const QFuture<void> &marked, const std::shared_ptr<QPromise<PasteOutcome>> &promise,
                              const PasteOutcome &outcome)
{
    // The outcome is reported only once the item has been marked used; the next queued paste
    // starts after that.
    continueOn(this, marked, [this, promise, outcome](const QFuture<void> &) {
        finish(promise, outcome);
        startNext();
    });
}

void PasteEngine::proceed(const Waiting &waiting, const std::optional<Writable> &writable)
{
    // A failed write ends the paste as failed without marking the item used or sending a key.
    if (!write(waiting.request, writable)) {
        finish(waiting.promise, PasteOutcome::failed());
        startNext();
        return;
    }
    // Marked used only now that the clipboard holds the item, and on the
    // loading worker: the mark writes the item's row again, a long text and
    // all.
    const QFuture<void> marked =
        QtConcurrent::run(&m_loading, &PasteEngine::markUsed, m_repository, waiting.request.itemID, m_now());
    // Decided once, from the window the paste is for: the key sent into it,
    // and whether it reads the selection. Such a window gets the payload
    // there also when the paste stops at the copy: the user is told to press
    // Shift+Insert.
    const PasteKeystroke keystroke = m_focus.rememberedWindowPasteKeystroke();
    // Copied to the selection before the copy-only check, so a copy-only outcome still leaves the
    // payload where Shift+Insert reads it.
    if (keystroke == PasteKeystroke::shiftInsert)
        m_pasteboard.copyToSelection();
    if (const std::optional<PasteOutcome> outcome = copyOnlyOutcome(waiting.request))
        finishAfter(marked, waiting.promise, *outcome);
    else
        post(waiting.promise, marked, keystroke, std::holds_alternative<Later>(*writable));
}

std::optional<PasteEngine::Writable>
PasteEngine::storedFormats(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                           const PasteRequest &request, const ClipboardItem &item,
                           const std::shared_ptr<PasteboardFormatsInProgress> &shown)
{
    // What payloadFor() would keep of the item, in the same order of types,
    // read in parts at once when it is long: each part on a thread of its
    // own, which sees only its own part's state here.
    // Each on a cache line of its own: the parts' threads write them at once.
    struct alignas(64) Part {
        bool pasted = false;
        bool hasPlainText = false;
        // Decided once for each run of rows of one type (a million file URLs).
        QString type;
        bool keeps = false;
    };
    // Items of at least partBytes are read in readParts parts, each on its own thread; smaller
    // ones are read in a single part.
    const int parts = item.byteSize >= partBytes ? readParts : 1;
    std::vector<Part> seen(static_cast<size_t>(parts));
    try {
        PasteboardFormats formats = pasteboard.streamedFormatsInParts(
            item.byteSize, parts,
            [&](const PasteboardClient::PartSink &add) {
                repository.forEachRepresentationInParts(
                    request.itemID, parts, [&](int part, const QString &uti, QByteArrayView bytes) {
                        Part &state = seen[size_t(part)];
                        // The repository hands a run of one type over as one
                        // text: the same text needs no comparing.
                        const bool same = uti.constData() == state.type.constData() && uti.size() == state.type.size();
                        // A null type means the part's first row.
                        if (state.type.isNull() || (!same && uti != state.type)) {
                            state.type = uti;
                            state.keeps = pastePayloadKeeps(uti, request.plainTextOnly, item.kind);
                            state.hasPlainText = state.hasPlainText || uti == PasteboardTypeID::plainText;
                        }
                        if (!state.keeps)
                            return;
                        state.pasted = true;
                        add(part, uti, bytes);
                    });
                const bool hasPlainText =
                    std::any_of(seen.begin(), seen.end(), [](const Part &part) { return part.hasPlainText; });
                // The supplement goes into the last part, so it comes after the stored types, in
                // the same order as readAhead's outline.
                if (request.plainTextOnly && !hasPlainText && item.textContent && !item.textContent->isEmpty()) {
                    seen.back().pasted = true;
                    add(parts - 1, QString(PasteboardTypeID::plainText), item.textContent->toUtf8());
                }
            },
            shown);
        // If no part kept a row, the result is an empty payload, which write() refuses rather than
        // clearing the clipboard.
        if (std::none_of(seen.begin(), seen.end(), [](const Part &part) { return part.pasted; }))
            return Writable(PasteboardPayload());
        return Writable(std::move(formats));
    } catch (...) {
        logLoadFailure(request, std::current_exception());
        return std::nullopt;
    }
}

std::optional<PasteboardPayload> PasteEngine::payloadFor(const ClipboardRepository &repository,
                                                         const PasteRequest &request,
                                                         const std::optional<ClipboardItem> &item, bool cleanLinks)
{
    QList<RawRepresentation> representations;
    try {
        const QList<ItemRepresentation> stored = repository.representations(request.itemID);
        representations.reserve(stored.size());
        for (const ItemRepresentation &representation : stored)
            representations.append(RawRepresentation{representation.uti, representation.data});
    } catch (...) {
        logLoadFailure(request, std::current_exception());
        return std::nullopt;
    }

    bool cleaned = false;
    // Replacement text replaces every stored representation with a single plain-text one.
    if (request.replacementText) {
        representations = {RawRepresentation{QString(PasteboardTypeID::plainText), request.replacementText->toUtf8()}};
    } else {
        // The item's text is added when plain text is asked for or a transform needs text to work
        // on, and only if no plain text is stored.
        if (item && item->textContent && !item->textContent->isEmpty()
            && !hasType(representations, PasteboardTypeID::plainText) && (request.plainTextOnly || request.transform)) {
            representations.append(
                RawRepresentation{QString(PasteboardTypeID::plainText), item->textContent->toUtf8()});
        }
        if (cleanLinks) {
            CleanedRepresentations result = cleanedTrackingURLRepresentations(representations);
            representations = std::move(result.representations);
            cleaned = result.didClean;
        }
    }
    // The transform runs last, so it also applies to replacement text and to cleaned links.
    if (request.transform)
        representations = transformedRepresentations(representations, *request.transform);

    // Replacement text and cleaned links are passed with the same flag as a plain-text-only
    // request.
    return pastePayload(representations, request.plainTextOnly || request.replacementText || cleaned,
                        item ? std::optional(item->kind) : std::nullopt);
}

bool PasteEngine::write(const PasteRequest &request, const std::optional<Writable> &writable)
{
    if (!writable)
        return false;
    if (const auto *payload = std::get_if<PasteboardPayload>(&*writable)) {
        // An empty payload counts as a failed write.
        if (payload->representations.isEmpty()) {
            // Writing nothing would wipe the user's clipboard and look like success.
            qCWarning(lcPaste).noquote()
                << QStringLiteral("paste: nothing to paste for %1").arg(request.itemID.description());
            return false;
        }
        m_pasteboard.write(*payload);
    } else if (const auto *later = std::get_if<Later>(&*writable)) {
        // The types are written now and the formats supplied by the future once the read ends.
        m_pasteboard.writeFormatsLater(later->types, later->formats, later->shown);
    } else {
        m_pasteboard.writeFormats(std::get<PasteboardFormats>(*writable));
    }
    return true;
}

std::optional<PasteOutcome> PasteEngine::copyOnlyOutcome(const PasteRequest &request) const
{
    // Checked in this order, and the first match decides the reason.
    if (request.mode == PasteMode::copyOnly) {
        qCInfo(lcPaste) << "paste: copy-only (direct paste disabled)";
        return PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled());
    }
    if (!m_permissions.isAccessibilityTrusted(false)) {
        qCInfo(lcPaste) << "paste: copy-only (accessibility not trusted)";
        return PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility());
    }
    if (m_injection.isSecureInputActive()) {
        // The culprit's name is looked up here once, for both the log line and the reason.
        const std::optional<QString> culprit = m_injection.secureInputCulpritName();
        qCInfo(lcPaste).noquote() << QStringLiteral("paste: copy-only (secure input active, culprit=%1)")
                                         .arg(culprit.value_or(QStringLiteral("unknown")));
        return PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(culprit));
    }

    return std::nullopt;
}

void PasteEngine::post(const std::shared_ptr<QPromise<PasteOutcome>> &promise, const QFuture<void> &marked,
                       PasteKeystroke keystroke, bool formatsFollow)
{
    // Emitted before the keystroke is queued on its own single-thread pool, so keystrokes go out
    // in order.
    Q_EMIT willPost();
    const QFuture<void> posted =
        QtConcurrent::run(&m_keystrokes, [injection = m_injection, keystroke] { injection.postCommandV(keystroke); });
    // The outcome is worked out when the keystroke task ends, and finishing still waits for the
    // mark.
    continueOn(this, posted, [this, promise, marked, formatsFollow](const QFuture<void> &finished) {
        finishAfter(marked, promise, outcomeOfPost(finished, formatsFollow));
    });
}

PasteOutcome PasteEngine::outcomeOfPost(const QFuture<void> &posted, bool formatsFollow)
{
    try {
        QFuture<void>(posted).waitForFinished(); // finished already: rethrows the keystroke's failure
    } catch (const PasteInjectionError &error) {
        // Any injection error of another kind counts as noAccessibility.
        PasteOutcome outcome = PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility());
        if (error.kind() == PasteInjectionError::Kind::secureInputActive)
            outcome = PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(m_injection.secureInputCulpritName()));
        else if (error.kind() == PasteInjectionError::Kind::focusMoved)
            outcome = PasteOutcome::copiedOnly(CopyOnlyReason::focusMoved());
        qCWarning(lcPaste).noquote()
            << QStringLiteral("paste: Ctrl+V post failed (%1) → copy-only").arg(describe(error));
        return outcome;
    } catch (...) {
        // Not a failure the keystroke reports: a fault of Quorin's own.
        qCCritical(lcPaste).noquote()
            << QStringLiteral("paste: Ctrl+V post failed unexpectedly (%1) → copy-only").arg(currentExceptionText());
        // Unexpected exceptions also end as copy-only: the clipboard has already been written.
        return PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility());
    }
    // Whether the application gets the formats still being made is told
    // once it asks (PasteboardClient::pasteFailures).
    if (formatsFollow)
        qCInfo(lcPaste) << "paste: Ctrl+V posted; the formats follow as they are read";
    else
        qCInfo(lcPaste) << "paste: pasted (Ctrl+V posted)";
    return PasteOutcome::pasted();
}

PasteOutcome finishedOutcome(const QFuture<PasteOutcome> &paste)
{
    // A future that yields no outcome counts as failed.
    return finishedResult(paste).value_or(PasteOutcome::failed());
}

// Prints, for example, pasted, copiedOnly(focusMoved), or copiedOnly(secureInput(culprit:
// "Name")); an unknown culprit prints as nil.
QDebug operator<<(QDebug debug, const PasteOutcome &outcome)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    switch (outcome.kind()) {
    case PasteOutcome::Kind::pasted:
        return debug << "pasted";
    case PasteOutcome::Kind::failed:
        return debug << "failed";
    case PasteOutcome::Kind::copiedOnly:
        break;
    }
    const CopyOnlyReason &reason = outcome.reason();
    switch (reason.kind()) {
    case CopyOnlyReason::Kind::directPasteDisabled:
        return debug << "copiedOnly(directPasteDisabled)";
    case CopyOnlyReason::Kind::noAccessibility:
        return debug << "copiedOnly(noAccessibility)";
    case CopyOnlyReason::Kind::focusMoved:
        return debug << "copiedOnly(focusMoved)";
    case CopyOnlyReason::Kind::secureInput:
        break;
    }
    return debug << "copiedOnly(secureInput(culprit: "
                 << (reason.culprit() ? QStringLiteral("\"%1\"").arg(*reason.culprit()) : QStringLiteral("nil"))
                 << "))";
}

} // namespace quorin
