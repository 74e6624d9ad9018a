#pragma once

#include "Clients/AppBundleClient.h"

namespace quorin {

// The running program's executable, located once when this is called;
// showInFinder asks the file manager (org.freedesktop.FileManager1) to show
// it, and opens its folder when no file manager answers.
AppBundleClient liveAppBundleClient();

} // namespace quorin
