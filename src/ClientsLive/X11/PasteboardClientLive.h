#pragma once

#include "Clients/PasteboardClient.h"
#include "Platform/X11/X11Clipboard.h"

#include <functional>
#include <memory>

namespace quorin {

// The drag formats of a payload: the clipboard writer's own mapping, without
// its markers. Pure; the live client's `dragFormats`, and what tests pass.
PasteboardFormats dragFormats(const PasteboardPayload &payload);
// The same for a payload handed over one representation at a time. Pure; the
// live client's `streamedFormats`, and what tests pass.
PasteboardFormats streamedFormats(qint64 payloadBytes,
                                  const std::function<void(const PasteboardClient::RepresentationSink &)> &payload);
// The same for a payload handed over in parts. Pure; the live client's
// `streamedFormatsInParts`, and what tests pass.
PasteboardFormats streamedFormatsInParts(qint64 payloadBytes, int parts,
                                         const std::function<void(const PasteboardClient::PartSink &)> &payload,
                                         const std::shared_ptr<PasteboardFormatsInProgress> &shown = nullptr);

// The CLIPBOARD selection. `captureRemoteClipboard` is asked at every read
// whether the data of a copy from another device is wanted (the
// captureUniversalClipboard preference). The client's copies share one
// X11Clipboard; destroy the last of them on the GUI thread.
PasteboardClient livePasteboardClient(std::function<bool()> captureRemoteClipboard,
                                      std::shared_ptr<const AppIdResolver> resolver,
                                      X11Clipboard::Options options = {});

} // namespace quorin
