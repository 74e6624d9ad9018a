#pragma once

#include "Clients/FocusClient.h"
#include "Platform/X11/X11FocusMemory.h"

#include <memory>

namespace quorin {

// The remembered window over X11FocusMemory, shared with the paste keystroke
// (livePasteInjectionClient), which restores it before Ctrl+V. `memory` may be
// null (no display): nothing is remembered then, and restore answers false.
FocusClient liveFocusClient(std::shared_ptr<X11FocusMemory> memory);

} // namespace quorin
