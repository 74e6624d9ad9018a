#pragma once

#include "Clients/PasteboardClient.h"
#include "Domain/ClassifiedContent.h"
#include "Settings/CapturePreferences.h"

namespace quorin {

// Puts on the clipboard what it holds after a capture of `content` when the
// preferences rewrite it (its plain text alone, or a link without tracking
// parameters), while the history keeps the original. Nothing is written when
// nothing would change, or when the clipboard has changed since the capture
// (`changeCount` is the capture's): a newer copy would be overwritten and
// then never captured. GUI thread.
void rewriteClipboardAfterCapture(const PasteboardClient &pasteboard, const ClassifiedContent &content,
                                  qint64 changeCount, const CapturePreferences &preferences);

} // namespace quorin
