#pragma once

#include "PasteFeature/PasteEngine.h"

#include <memory>

namespace quorin::bench {

// The paste engine of the running program over `repository`, with a
// keystroke that is always allowed and sends nothing.
inline std::unique_ptr<PasteEngine> pasteEngine(const ClipboardRepository &repository,
                                                const PasteboardClient &pasteboard)
{
    return std::make_unique<PasteEngine>(PasteEngine::Parameters{
        .repository = repository,
        .pasteboard = pasteboard,
        .injection = {.isSecureInputActive = [] { return false; },
                      .secureInputCulpritName = [] { return std::optional<QString>(); },
                      .postCommandV = [](PasteKeystroke) {}},
        .permissions = {.isAccessibilityTrusted = [](bool) { return true; },
                        .canPostEvents = [] { return true; },
                        .openAccessibilitySettings = [] {}},
        .focus = {.remember = [] {},
                  .restore = [](std::chrono::milliseconds) { return true; },
                  .giveBack = [] {},
                  .rememberedWindowPasteKeystroke = [] { return PasteKeystroke::ctrlV; }},
        .preferences = [] { return PastePreferences(); },
        .now = [] { return QDateTime::currentDateTimeUtc(); },
    });
}

} // namespace quorin::bench
