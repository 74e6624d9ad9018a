#pragma once

#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
#include "PasteFeature/PasteOutcome.h"
#include "PasteFeature/PasteRequest.h"
#include "Persistence/ClipboardRepository.h"

#include <QDateTime>

#include <functional>

namespace quorin {

// Carries out every paste of a history item: loads it, builds the clipboard
// payload (plain text only, a replacement text, links without tracking
// parameters, a transform), writes it, marks the item as used, and then
// either stops (copy only) or sends Ctrl+V into the active window.
//
// When nothing would be written (the item no longer exists, or a plain-text
// paste of an image without text) or the item cannot be loaded, the clipboard
// is left alone: nothing is written, touched or sent, and the outcome is
// `failed`.
//
// GUI thread. One paste runs to its end before the next (nothing in it waits).
class PasteEngine {
public:
    PasteEngine(ClipboardRepository repository, PasteboardClient pasteboard, PasteInjectionClient injection,
                PermissionsClient permissions, std::function<bool()> cleanTrackingParametersByDefault,
                std::function<QDateTime()> now);

    // Run just before Ctrl+V is sent (start-up hides the panel there).
    std::function<void()> onWillPost = [] {};

    PasteOutcome perform(const PasteRequest &request);

private:
    ClipboardRepository m_repository;
    PasteboardClient m_pasteboard;
    PasteInjectionClient m_injection;
    PermissionsClient m_permissions;
    std::function<bool()> m_cleanTrackingParametersByDefault;
    std::function<QDateTime()> m_now;
};

} // namespace quorin
