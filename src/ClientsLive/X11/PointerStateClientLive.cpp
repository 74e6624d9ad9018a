#include "ClientsLive/X11/PointerStateClientLive.h"

#include "Platform/X11/X11InputState.h"

namespace quorin {

PointerStateClient livePointerStateClient(std::shared_ptr<X11Desktop> desktop)
{
    return PointerStateClient{
        .isLeftButtonDown = [desktop] { return desktop && X11InputState(desktop->connection).isLeftButtonHeld(); },
    };
}

} // namespace quorin
