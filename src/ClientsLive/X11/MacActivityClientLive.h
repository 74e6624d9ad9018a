#pragma once

#include "Clients/MacActivityClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// The time since the last input from the MIT-SCREEN-SAVER extension; active
// when it is finite and not above the given seconds.
MacActivityClient liveMacActivityClient(std::shared_ptr<X11Desktop> desktop);

} // namespace quorin
