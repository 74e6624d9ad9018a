/*
 * Reports the Control key as the command modifier, read anew from the X11 connection on each call;
 * with no desktop it is never pressed.
 */
#include "ClientsLive/ModifierStateClientLive.h"

#include "Platform/X11/X11InputState.h"

namespace quorin {

ModifierStateClient liveModifierStateClient(std::shared_ptr<X11Desktop> desktop)
{
    return ModifierStateClient{
        .isCommandPressed = [desktop] { return desktop && X11InputState(desktop->connection).isControlHeld(); },
    };
}

} // namespace quorin
