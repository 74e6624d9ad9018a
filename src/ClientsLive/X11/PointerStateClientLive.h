#pragma once

#include "Clients/PointerStateClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// The left button from the server's pointer state. Without a display
// (`desktop` null) it is never down.
PointerStateClient livePointerStateClient(std::shared_ptr<X11Desktop> desktop);

} // namespace quorin
