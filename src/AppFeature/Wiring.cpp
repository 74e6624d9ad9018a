#include "AppFeature/Wiring.h"

#include "Core/ContinueOn.h"
#include "Core/Logging.h"
#include "Dependencies/Dependencies.h"
#include "Domain/PastePayload.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/UniversalClipboardCardPrimaryAction.h"
#include "PasteFeature/PasteEngine.h"
#include "Persistence/ClipboardRepository.h"
#include "Persistence/PersistenceError.h"

#include <QPromise>

#include <memory>

namespace quorin::Wiring {

PasteboardMonitor::CaptureHandler handleCapture(QObject *context, ModifierStateClient modifiers, SettingsStore settings,
                                                Ingest ingest, PerformPaste pasteWithSound, PasteboardClient pasteboard,
                                                PresentRemoteCopyOverlay presentRemoteCopyOverlay)
{
    return [=](RawCapture capture) {
        // Sampled before anything is stored.
        const bool isRemote = capture.typeIdentifiers.contains(QString(PasteboardTypeID::remoteClipboard));
        const bool isCommandPressed = isRemote && modifiers.isCommandPressed();
        const bool pasteWhenCommandHeld = settings.pasteUniversalClipboardWhenCommandHeld().get();
        const bool directPasteEnabled = settings.directPasteEnabled().get();

        // Finished when the capture has been handled, or dropped unfinished
        // (and so cancelled) when `context` goes first.
        auto handled = std::make_shared<QPromise<void>>();
        handled->start();
        const qint64 changeCount = capture.changeCount;
        continueOn(context, ingest(std::move(capture)), [=](const QFuture<std::optional<IngestedCapture>> &stored) {
            const std::optional<IngestedCapture> ingested =
                stored.isCanceled() || stored.resultCount() == 0 ? std::nullopt : stored.result();
            if (!ingested)
                return handled->finish();

            if (shouldDirectPasteUniversalClipboard(isRemote, isCommandPressed, pasteWhenCommandHeld,
                                                    directPasteEnabled)) {
                const bool plainText = shouldUsePlainTextPaste(
                    ingested->content.kind, false, settings.plainTextBehavior().get() != PlainTextBehavior::off);
                const PasteRequest request{ingested->itemID, plainText,    PasteMode::directPaste,
                                           std::nullopt,     std::nullopt, URLCleaningMode::automatic};
                continueOn(context, pasteWithSound(request), [=](const QFuture<PasteOutcome> &paste) {
                    // Pasted, or nothing happened: no card.
                    if (finishedOutcome(paste).kind() == PasteOutcome::Kind::copiedOnly) {
                        if (const auto overlay = ingested->remoteCopyOverlayRequest())
                            presentRemoteCopyOverlay(*overlay);
                    }
                    handled->finish();
                });
                return;
            }

            const bool removingFormatting = settings.plainTextBehavior().get() == PlainTextBehavior::clipboardAndQuorin;
            const bool cleaning = settings.urlCleaningBehavior().get() == URLCleaningBehavior::clipboardAndQuorin;
            if (const auto payload = systemClipboardPayload(ingested->content, removingFormatting, cleaning)) {
                // A newer copy would be overwritten, and then never captured.
                if (pasteboard.changeCount() == changeCount)
                    pasteboard.write(*payload);
                else
                    qCDebug(lcCapture) << "Clipboard changed since the capture; not rewritten";
            }
            if (const auto overlay = ingested->remoteCopyOverlayRequest())
                presentRemoteCopyOverlay(*overlay);
            handled->finish();
        });
        return handled->future();
    };
}

PerformPaste pasteWithSound(QObject *context, PerformPaste perform, SettingsStore settings, SoundClient sound)
{
    return [=](const PasteRequest &request) {
        return continueOn(context, perform(request), [=](const QFuture<PasteOutcome> &paste) {
            const PasteOutcome outcome = finishedOutcome(paste);
            if (outcome.kind() != PasteOutcome::Kind::failed && settings.soundEffectsEnabled().get())
                sound.play(outcome.kind() == PasteOutcome::Kind::pasted ? SoundEffect::paste : SoundEffect::copy);
            return outcome;
        });
    };
}

std::function<void(const PasteboardPayload &payload)> writePayloadWithSound(PasteboardClient pasteboard,
                                                                            SettingsStore settings, SoundClient sound)
{
    return [=](const PasteboardPayload &payload) {
        pasteboard.write(payload);
        if (settings.soundEffectsEnabled().get())
            sound.play(SoundEffect::copy);
    };
}

PresentRemoteCopyOverlay presentRemoteCopyOverlay(SettingsStore settings, MacActivityClient activity,
                                                  RemoteCopyOverlayClient overlay)
{
    return [=](const RemoteCopyOverlayRequest &request) {
        if (!settings.showRemoteCopyOverlay().get())
            return;
        if (settings.remoteCopyOverlayMode().get() == RemoteCopyOverlayMode::whenActive && !activity.isUserActive(60))
            return;
        overlay.show(settings.urlCleaningBehavior().get() == URLCleaningBehavior::off
                         ? request
                         : request.cleaningTrackingParametersForPresentation());
    };
}

std::function<void(const ID<ClipboardItem> &item)> deleteHistoryItem()
{
    return [](const ID<ClipboardItem> &item) {
        try {
            Dependencies::value<ClipboardRepositoryKey>().deleteItem(item);
        } catch (const PersistenceError &) {
            // Dropped: the card has gone either way.
        } catch (...) {
            qCCritical(lcCapture).noquote()
                << QStringLiteral("Deleting an item failed unexpectedly: %1").arg(currentExceptionText());
        }
    };
}

} // namespace quorin::Wiring
