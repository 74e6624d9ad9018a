/*
 * X11 paste injection: secure input is never reported as active. Posting Ctrl+V needs a desktop
 * and a key injector that is available, restores focus first, and throws eventCreationFailed when
 * any step fails.
 */
#include "ClientsLive/PasteInjectionClientLive.h"

#include "Platform/X11/X11KeyInjector.h"

namespace quorin {

PasteInjectionClient livePasteInjectionClient(std::shared_ptr<X11Desktop> desktop)
{
    return PasteInjectionClient{
        .isSecureInputActive = [] { return false; },
        .secureInputCulpritName = [] { return std::optional<QString>(); },
        .postCommandV =
            [desktop] {
                if (!desktop)
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
                X11KeyInjector injector(desktop->connection);
                if (!injector.isAvailable())
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
                // Focus is restored before the keystroke is posted, so the keys go to whatever
                // window the restore leaves focused.
                desktop->focus->restore(std::chrono::milliseconds(300));
                if (!injector.postControlV())
                    throw PasteInjectionError(PasteInjectionError::Kind::eventCreationFailed);
            },
    };
}

} // namespace quorin
