#pragma once

#include "Clients/FrontmostAppClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// The application id of the active window's program, asked afresh each time.
FrontmostAppClient liveFrontmostAppClient(std::shared_ptr<X11Desktop> desktop);

} // namespace quorin
