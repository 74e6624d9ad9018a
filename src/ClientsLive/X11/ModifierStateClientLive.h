#pragma once

#include "Clients/ModifierStateClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// Whether Ctrl is held, from the server's keyboard state, and the digit of a
// key, from its keyboard mapping.
ModifierStateClient liveModifierStateClient(std::shared_ptr<X11Desktop> desktop);

} // namespace quorin
