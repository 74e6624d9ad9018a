#pragma once

#include "Clients/PasteInjectionError.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// Sends the paste keystroke (Ctrl+V) into the active window.
struct PasteInjectionClient {
    // Whether an application holds secure keyboard entry. Any thread.
    std::function<bool()> isSecureInputActive;
    // The display name of the application holding secure keyboard entry, when
    // it can be named. GUI thread.
    std::function<std::optional<QString>()> secureInputCulpritName;
    // Sends one Ctrl+V into the window the user came from (Ctrl+Shift+V into
    // a terminal emulator, where Ctrl+V is no paste), or throws
    // PasteInjectionError. It may wait for the window manager to give that
    // window the focus back: any thread but the GUI thread, one call at a time.
    std::function<void()> postCommandV;
};

struct PasteInjectionClientKey {
    using Value = PasteInjectionClient;
    static constexpr const char *name = "pasteInjectionClient";
    // Reports each call; postCommandV returns without failing.
    static PasteInjectionClient testValue();
};

} // namespace quorin
