/*
 * Asks X11InputState on the desktop's connection for the time since the last input and compares it
 * to the given seconds; with no desktop or connection the user counts as inactive.
 */
#include "ClientsLive/X11/MacActivityClientLive.h"

#include "Platform/X11/X11InputState.h"

namespace quorin {

MacActivityClient liveMacActivityClient(std::shared_ptr<X11Desktop> desktop)
{
    return MacActivityClient{
        .isUserActive =
            [desktop](double seconds) {
                const std::shared_ptr<X11Connection> connection = desktop ? desktop->connection() : nullptr;
                if (!connection)
                    return false;
                return X11InputState::isActiveWithin(X11InputState(connection).secondsSinceLastInput(), seconds);
            },
    };
}

} // namespace quorin
