/*
 * Builds the closures that connect the capture road to the paste road. handleCapture stores each
 * raw clipboard capture through the ingest step, then either pastes a remote copy at once or
 * rewrites the clipboard and shows the remote-copy card. tellingPasteFailures, pasteWithSound and
 * writePayloadWithSound wrap paste and write actions with failure notices and sounds, and
 * presentRemoteCopyOverlay decides from the preferences whether a card shows. Continuations run on
 * the given context object, so none of them runs once that object is destroyed.
 */
#include "AppFeature/Wiring.h"

#include "CaptureFeature/ClipboardRewrite.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Domain/PastePayload.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/UniversalClipboardCardPrimaryAction.h"
#include "PasteFeature/PasteEngine.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/CapturePreferences.h"
#include "Settings/PastePreferences.h"

#include <QPromise>

#include <memory>

namespace quorin::Wiring {

namespace {

// The paste of a copy from another device taken with Ctrl held, as plain text
// when the preferences make Quorin's pastes plain.
PasteRequest immediatePaste(const IngestedCapture &ingested, const CapturePreferences &preferences)
{
    // Pastes the stored item by its ID in direct-paste mode, with automatic link cleaning.
    return PasteRequest{
        ingested.itemID,        shouldUsePlainTextPaste(ingested.content.kind, false, preferences.pastesPlainText),
        PasteMode::directPaste, std::nullopt,
        std::nullopt,           URLCleaningMode::automatic};
}

} // namespace

PasteboardMonitor::CaptureHandler handleCapture(QObject *context, ModifierStateClient modifiers, SettingsStore settings,
                                                Ingest ingest, PerformPaste pasteWithSound, PasteboardClient pasteboard,
                                                PresentRemoteCopyOverlay presentRemoteCopyOverlay)
{
    return [=](RawCapture capture) {
        // Decided before anything is stored.
        const bool isRemote = capture.typeIdentifiers.contains(QString(PasteboardTypeID::remoteClipboard));
        // The modifier client is asked only for remote captures, so a local copy never pastes at
        // once.
        const bool isCommandPressed = isRemote && modifiers.isCommandPressed();
        // Preferences are read twice. This snapshot decides the paste before the asynchronous
        // ingest; the second read, after storing, drives plain-text choice, rewriting and the
        // card.
        const CapturePreferences before = capturePreferences(settings);
        const bool pastesAtOnce =
            shouldDirectPasteUniversalClipboard(isRemote, isCommandPressed, before.pastesRemoteCopyWhenCtrlHeld,
                                                before.pasteMode == PasteMode::directPaste);

        // Finished when the capture has been handled, or dropped unfinished
        // (and so cancelled) when `context` goes first.
        auto handled = std::make_shared<QPromise<void>>();
        handled->start();
        // Copied out now because the capture is moved into ingest on the next line.
        const qint64 changeCount = capture.changeCount;
        continueOn(context, ingest(std::move(capture)), [=](const QFuture<std::optional<IngestedCapture>> &stored) {
            // A failed or cancelled ingest, or one that stored nothing, just finishes the promise:
            // no paste, rewrite or card.
            const std::optional<IngestedCapture> ingested = finishedResult(stored).value_or(std::nullopt);
            if (!ingested)
                return handled->finish();
            const CapturePreferences preferences = capturePreferences(settings);

            // An immediate paste skips the clipboard rewrite entirely.
            if (pastesAtOnce) {
                continueOn(context, pasteWithSound(immediatePaste(*ingested, preferences)),
                           [=](const QFuture<PasteOutcome> &paste) {
                               // Pasted, or nothing happened: no card.
                               if (finishedOutcome(paste).kind() == PasteOutcome::Kind::copiedOnly) {
                                   // The card shows only when the paste fell back to copying.
                                   if (const auto overlay = ingested->remoteCopyOverlayRequest())
                                       presentRemoteCopyOverlay(*overlay);
                               }
                               handled->finish();
                           });
                return;
            }

            // The change count read before the move tells the rewrite which clipboard state the
            // capture came from.
            rewriteClipboardAfterCapture(pasteboard, ingested->content, changeCount, preferences);
            if (const auto overlay = ingested->remoteCopyOverlayRequest())
                presentRemoteCopyOverlay(*overlay);
            handled->finish();
        });
        return handled->future();
    };
}

PerformPaste tellingPasteFailures(QObject *context, PasteboardClient pasteboard, PerformPaste perform,
                                  std::function<void(const std::optional<QString> &notice)> notice)
{
    // Each pasteboard failure logs a warning and becomes the notice. The subscription lives in a
    // shared pointer held by the destroyed connection, which cancels it when the context goes.
    auto failures = std::make_shared<Subscription>(pasteboard.pasteFailures([notice](const QString &why) {
        qCWarning(lcPaste).noquote() << QStringLiteral("paste failed: %1").arg(why);
        notice(QStringLiteral("The paste didn’t go through: %1").arg(why));
    }));
    QObject::connect(context, &QObject::destroyed, [failures] { failures->cancel(); });
    return [perform = std::move(perform), notice](const PasteRequest &request) {
        // Cleared before every paste, so the notice only ever describes the latest one.
        notice(std::nullopt);
        return perform(request);
    };
}

PerformPaste pasteWithSound(QObject *context, PerformPaste perform, SettingsStore settings, SoundClient sound)
{
    return [=](const PasteRequest &request) {
        return continueOn(context, perform(request), [=](const QFuture<PasteOutcome> &paste) {
            const PasteOutcome outcome = finishedOutcome(paste);
            // A failed paste plays nothing. A paste plays the paste sound; any other outcome, such
            // as copied only, plays the copy sound. The preference is read at each paste.
            if (outcome.kind() != PasteOutcome::Kind::failed && pastePreferences(settings).playsSounds)
                sound.play(outcome.kind() == PasteOutcome::Kind::pasted ? SoundEffect::paste : SoundEffect::copy);
            return outcome;
        });
    };
}

std::function<void(const PasteboardPayload &payload)> writePayloadWithSound(PasteboardClient pasteboard,
                                                                            SettingsStore settings, SoundClient sound)
{
    return [=](const PasteboardPayload &payload) {
        // The payload is written whether or not sounds are on; only the sound depends on the
        // preference.
        pasteboard.write(payload);
        if (pastePreferences(settings).playsSounds)
            sound.play(SoundEffect::copy);
    };
}

PresentRemoteCopyOverlay presentRemoteCopyOverlay(SettingsStore settings, MacActivityClient activity,
                                                  RemoteCopyOverlayClient overlay)
{
    return [=](const RemoteCopyOverlayRequest &request) {
        const CapturePreferences preferences = capturePreferences(settings);
        if (!preferences.showsRemoteCopyCard)
            return;
        // In whenActive mode the card is skipped unless the activity client reports the user
        // active for the 60 it is given.
        if (preferences.remoteCopyCardMode == RemoteCopyOverlayMode::whenActive && !activity.isUserActive(60))
            return;
        // Tracking parameters are cleaned only in the presented copy of the request; the request
        // itself is untouched.
        overlay.show(preferences.cleansCardLinks ? request.cleaningTrackingParametersForPresentation() : request);
    };
}

} // namespace quorin::Wiring
