/*
 * Derives the rewritten clipboard payload from the capture preferences and writes it only while
 * the clipboard's change count still equals the capture's.
 */
#include "CaptureFeature/ClipboardRewrite.h"

#include "Core/Logging.h"
#include "Domain/PastePayload.h"

namespace quorin {

void rewriteClipboardAfterCapture(const PasteboardClient &pasteboard, const ClassifiedContent &content,
                                  qint64 changeCount, const CapturePreferences &preferences)
{
    const std::optional<PasteboardPayload> payload =
        systemClipboardPayload(content, preferences.rewritesAsPlainText, preferences.rewritesCleanedLinks);
    // No payload means the rewrite would change nothing.
    if (!payload)
        return;
    if (pasteboard.changeCount() == changeCount)
        pasteboard.write(*payload);
    else
        qCDebug(lcCapture) << "Clipboard changed since the capture; not rewritten";
}

} // namespace quorin
