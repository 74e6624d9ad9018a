#include "AppFeature/Wiring.h"

#include "Core/Logging.h"
#include "Dependencies/Dependencies.h"
#include "Domain/PastePayload.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/UniversalClipboardCardPrimaryAction.h"
#include "Persistence/ClipboardRepository.h"

namespace quorin::Wiring {

std::function<void(const RawCapture &capture)> handleCapture(ModifierStateClient modifiers, SettingsStore settings,
                                                             Ingest ingest, PerformPaste pasteWithSound,
                                                             PasteboardClient pasteboard,
                                                             PresentRemoteCopyOverlay presentRemoteCopyOverlay)
{
    return [=](const RawCapture &capture) {
        // Sampled before anything is stored.
        const bool isRemote = capture.typeIdentifiers.contains(QString(PasteboardTypeID::remoteClipboard));
        const bool isCommandPressed = isRemote && modifiers.isCommandPressed();
        const bool pasteWhenCommandHeld = settings.pasteUniversalClipboardWhenCommandHeld().get();
        const bool directPasteEnabled = settings.directPasteEnabled().get();

        const std::optional<IngestedCapture> ingested = ingest(capture);
        if (!ingested)
            return;

        if (shouldDirectPasteUniversalClipboard(isRemote, isCommandPressed, pasteWhenCommandHeld, directPasteEnabled)) {
            const bool plainText = shouldUsePlainTextPaste(
                ingested->content.kind, false, settings.plainTextBehavior().get() != PlainTextBehavior::off);
            const PasteOutcome outcome =
                pasteWithSound(PasteRequest{ingested->itemID, plainText, PasteMode::directPaste, std::nullopt,
                                            std::nullopt, URLCleaningMode::automatic});
            if (outcome.kind() != PasteOutcome::Kind::copiedOnly)
                return; // pasted, or nothing happened
            if (const auto request = ingested->remoteCopyOverlayRequest())
                presentRemoteCopyOverlay(*request);
            return;
        }

        const bool removingFormatting = settings.plainTextBehavior().get() == PlainTextBehavior::clipboardAndQuorin;
        const bool cleaning = settings.urlCleaningBehavior().get() == URLCleaningBehavior::clipboardAndQuorin;
        if (const auto payload = systemClipboardPayload(ingested->content, removingFormatting, cleaning)) {
            // A newer copy would be overwritten, and then never captured.
            if (pasteboard.changeCount() == capture.changeCount)
                pasteboard.write(*payload);
            else
                qCDebug(lcCapture) << "Clipboard changed since the capture; not rewritten";
        }
        if (const auto request = ingested->remoteCopyOverlayRequest())
            presentRemoteCopyOverlay(*request);
    };
}

PerformPaste pasteWithSound(PerformPaste perform, SettingsStore settings, SoundClient sound)
{
    return [=](const PasteRequest &request) {
        const PasteOutcome outcome = perform(request);
        if (outcome.kind() != PasteOutcome::Kind::failed && settings.soundEffectsEnabled().get())
            sound.play(outcome.kind() == PasteOutcome::Kind::pasted ? SoundEffect::paste : SoundEffect::copy);
        return outcome;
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
        } catch (...) {}
    };
}

} // namespace quorin::Wiring
