/*
 * Reads the left mouse button from X11InputState on the desktop's connection at every call; with
 * no desktop or connection the button reads as up.
 */
#include "ClientsLive/X11/PointerStateClientLive.h"

#include "Platform/X11/X11InputState.h"

namespace quorin {

PointerStateClient livePointerStateClient(std::shared_ptr<X11Desktop> desktop)
{
    return PointerStateClient{
        .isLeftButtonDown =
            [desktop] {
                const std::shared_ptr<X11Connection> connection = desktop ? desktop->connection() : nullptr;
                return connection && X11InputState(connection).isLeftButtonHeld();
            },
    };
}

} // namespace quorin
