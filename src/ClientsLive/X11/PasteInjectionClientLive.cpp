#include "ClientsLive/X11/PasteInjectionClientLive.h"

#include "Platform/X11/X11ConnectionOnDemand.h"
#include "Platform/X11/X11KeyInjector.h"

#include <mutex>

namespace quorin {

namespace {

// The keystroke's own connection, opened by the first paste and used by one
// paste at a time.
struct Keystrokes {
    std::mutex mutex;
    X11ConnectionOnDemand connection;
};

} // namespace

PasteInjectionClient livePasteInjectionClient(std::shared_ptr<X11Desktop> desktop)
{
    auto keystrokes = std::make_shared<Keystrokes>();
    return PasteInjectionClient{
        .isSecureInputActive = [] { return false; },
        .secureInputCulpritName = [] { return std::optional<QString>(); },
        .postCommandV =
            [desktop, keystrokes](PasteKeystroke keystroke) {
                const std::lock_guard lock(keystrokes->mutex);
                const std::shared_ptr<X11Connection> connection = desktop ? keystrokes->connection.get() : nullptr;
                if (!connection)
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
                X11KeyInjector injector(connection);
                if (!injector.isAvailable())
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
                // The keystroke was chosen for the remembered window, and the
                // selection written for it: into that window or none.
                const xcb_window_t target = desktop->focus->rememberedWindow();
                if (!desktop->focus->restore(std::chrono::milliseconds(300)))
                    throw PasteInjectionError(PasteInjectionError::Kind::focusMoved);
                switch (injector.postPaste(keystroke, target)) {
                case X11KeyInjector::Posted::yes:
                    return;
                case X11KeyInjector::Posted::noXTest:
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
                case X11KeyInjector::Posted::targetInactive:
                    throw PasteInjectionError(PasteInjectionError::Kind::focusMoved);
                }
            },
    };
}

} // namespace quorin
