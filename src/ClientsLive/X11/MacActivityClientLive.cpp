#include "ClientsLive/X11/MacActivityClientLive.h"

#include "Platform/X11/X11InputState.h"

namespace quorin {

MacActivityClient liveMacActivityClient(std::shared_ptr<X11Desktop> desktop)
{
    return MacActivityClient{
        .isUserActive =
            [desktop](double seconds) {
                if (!desktop)
                    return false;
                return X11InputState::isActiveWithin(X11InputState(desktop->connection).secondsSinceLastInput(),
                                                     seconds);
            },
    };
}

} // namespace quorin
