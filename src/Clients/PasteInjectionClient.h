#pragma once

#include "Clients/PasteInjectionError.h"
#include "Clients/PasteKeystroke.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// Sends the paste keystroke into the window the user came from.
struct PasteInjectionClient {
    // Whether an application holds secure keyboard entry. Any thread.
    std::function<bool()> isSecureInputActive;
    // The display name of the application holding secure keyboard entry, when
    // it can be named. GUI thread.
    std::function<std::optional<QString>()> secureInputCulpritName;
    // Sends `keystroke`, the one that pastes there (FocusClient::
    // rememberedWindowPasteKeystroke), into the window the user came from,
    // or throws PasteInjectionError. Only into that window: when it does not
    // have the focus once the window manager was asked to give it back (it
    // has gone, the focus did not come back in time, or another window took
    // it), nothing is sent and the error is focusMoved. It may wait for the
    // window manager: any thread but the GUI thread, one call at a time.
    std::function<void(PasteKeystroke keystroke)> postCommandV;
};

struct PasteInjectionClientKey {
    using Value = PasteInjectionClient;
    static constexpr const char *name = "pasteInjectionClient";
    // Reports each call; postCommandV returns without failing.
    static PasteInjectionClient testValue();
};

} // namespace quorin
