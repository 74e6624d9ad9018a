#pragma once

#include "CaptureFeature/IngestedCapture.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "Clients/MacActivityClient.h"
#include "Clients/ModifierStateClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/RemoteCopyOverlayClient.h"
#include "Clients/SoundClient.h"
#include "Domain/RawCapture.h"
#include "PasteFeature/PasteOutcome.h"
#include "PasteFeature/PasteRequest.h"
#include "Settings/SettingsStore.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

// The operations through which start-up connects the copy road (monitor,
// ingest, clipboard rewrite, incoming-copy card) and the pick road (paste
// engine, sounds). Each captures what it uses when formed and reads the
// preferences when it runs. GUI thread: what follows an ingest or a paste
// continues on the thread of `context`, and not at all once it is gone.
namespace quorin::Wiring {

// Stores a capture, which it is handed whole; the future finishes with the
// stored capture, or with nothing when it was ignored or could not be stored.
using Ingest = std::function<QFuture<std::optional<IngestedCapture>>(RawCapture capture)>;
using PerformPaste = std::function<QFuture<PasteOutcome>(const PasteRequest &request)>;
using PresentRemoteCopyOverlay = std::function<void(const RemoteCopyOverlayRequest &request)>;

// The monitor's capture handler, the steps of the capture road. Before the
// ingest it samples Ctrl (asked only for a copy from another device) and
// decides, by the capture preferences then, whether a copy from another
// device taken with Ctrl held is pasted at once; the preferences read after
// the ingest decide the rest. Such a paste shows the card only when it ends
// copy-only (a failed paste is left at that). Otherwise the clipboard is
// rewritten (see rewriteClipboardAfterCapture) and a copy from another device
// is announced by the card. The future finishes when all of that is done.
PasteboardMonitor::CaptureHandler handleCapture(QObject *context, ModifierStateClient modifiers, SettingsStore settings,
                                                Ingest ingest, PerformPaste pasteWithSound, PasteboardClient pasteboard,
                                                PresentRemoteCopyOverlay presentRemoteCopyOverlay);

// Pastes, then plays the paste sound after Ctrl+V, the copy sound after a
// copy-only paste and nothing after a failed one, when sounds are on.
PerformPaste pasteWithSound(QObject *context, PerformPaste perform, SettingsStore settings, SoundClient sound);

// Tells the user of each paste that did not go through (another
// application's request for what it wrote could not be served, see
// PasteboardClient::pasteFailures): logs "paste failed: <why>" and calls
// `notice` with "The paste didn’t go through: <why>". The next paste through
// the returned operation calls it with nothing first. Until `context` goes.
PerformPaste tellingPasteFailures(QObject *context, PasteboardClient pasteboard, PerformPaste perform,
                                  std::function<void(const std::optional<QString> &notice)> notice);

// Writes a payload (a converted image from the panel) and plays the copy
// sound when sounds are on.
std::function<void(const PasteboardPayload &payload)> writePayloadWithSound(PasteboardClient pasteboard,
                                                                            SettingsStore settings, SoundClient sound);

// Shows the incoming-copy card when the preferences allow it (always, or only
// when the user was active within the last minute), with tracking parameters
// removed from a link unless URL cleaning is off.
PresentRemoteCopyOverlay presentRemoteCopyOverlay(SettingsStore settings, MacActivityClient activity,
                                                  RemoteCopyOverlayClient overlay);

} // namespace quorin::Wiring
