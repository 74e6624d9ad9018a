#pragma once

#include "Domain/HistoryCapacity.h"
#include "Domain/IgnoreRules.h"
#include "Settings/PasteMode.h"
#include "Settings/RemoteCopyOverlayMode.h"
#include "Settings/SettingsStore.h"

namespace quorin {

// What the capture road reads of the preferences, each as the road acts on
// it: what is stored and kept, what is added to a stored item, how the
// clipboard is rewritten after a capture, and what becomes of a copy from
// another device. The road reads it afresh at each use.
struct CapturePreferences {
    IgnoreRules ignoreRules{false, false, {}};
    HistoryCapacity historyCapacity = SettingsStore::defaultHistoryCapacity;
    bool recognizesText = false;
    bool summarizes = false;
    // After a capture is stored, the clipboard is rewritten as plain text,
    // or with links without tracking parameters.
    bool rewritesAsPlainText = false;
    bool rewritesCleanedLinks = false;
    // A copy from another device taken with Ctrl held is pasted at once (if
    // `pasteMode` allows it), as plain text when `pastesPlainText`.
    bool pastesRemoteCopyWhenCtrlHeld = false;
    PasteMode pasteMode = PasteMode::directPaste;
    bool pastesPlainText = false;
    // Otherwise the incoming-copy card announces it, with a link cleaned
    // when `cleansCardLinks`.
    bool showsRemoteCopyCard = false;
    RemoteCopyOverlayMode remoteCopyCardMode = RemoteCopyOverlayMode::always;
    bool cleansCardLinks = false;

    friend bool operator==(const CapturePreferences &, const CapturePreferences &) = default;
};

// The capture road's preferences now, from `settings`.
CapturePreferences capturePreferences(const SettingsStore &settings);

} // namespace quorin
