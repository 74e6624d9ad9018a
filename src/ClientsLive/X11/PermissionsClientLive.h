#pragma once

#include "Clients/PermissionsClient.h"
#include "Platform/X11/X11Desktop.h"

#include <memory>

namespace quorin {

// X11 asks no permission to send keystrokes: Quorin is trusted when the
// server has the XTEST extension (looked up once, when first asked; any
// thread may ask). There is no prompt and no settings page to open.
PermissionsClient livePermissionsClient(const std::shared_ptr<X11Desktop> &desktop);

} // namespace quorin
