/*
 * Builds a CapturePreferences snapshot, reading each setting it needs from the SettingsStore once.
 * The plain-text and link-cleaning behaviours each feed two fields: one for rewriting the system
 * clipboard after a capture and one for Quorin's own pastes or the incoming-copy card.
 */
#include "Settings/CapturePreferences.h"

namespace quorin {

CapturePreferences capturePreferences(const SettingsStore &settings)
{
    // Each behaviour is read once so both fields derived from it see the same value.
    const PlainTextBehavior plainText = settings.plainTextBehavior().get();
    const URLCleaningBehavior cleaning = settings.urlCleaningBehavior().get();
    return {
        .ignoreRules = settings.ignoreRules(),
        .historyCapacity = settings.historyCapacity().get(),
        .recognizesText = settings.ocrEnabled().get(),
        .summarizes = settings.aiSummariesEnabled().get(),
        .rewritesAsPlainText = rewritesSystemClipboard(plainText),
        .rewritesCleanedLinks = rewritesSystemClipboard(cleaning),
        .pastesRemoteCopyWhenCtrlHeld = settings.pasteUniversalClipboardWhenCommandHeld().get(),
        .pasteMode = settings.pasteMode(),
        .pastesPlainText = appliesToQuorinPastes(plainText),
        .showsRemoteCopyCard = settings.showRemoteCopyOverlay().get(),
        .remoteCopyCardMode = settings.remoteCopyOverlayMode().get(),
        .cleansCardLinks = appliesToQuorinPastes(cleaning),
    };
}

} // namespace quorin
