#pragma once

#include "Clients/QuickLookClient.h"

namespace quorin {

// Previews in Quorin's own preview window. Each value has a presenter of its
// own (QuickLookPresenter), and all of them show their items in the one
// shared window (QuickLookPanel::shared()). The files written for previews
// go to "QuorinQuickLook/<item UUID>/" under the private temporary base and
// are never removed. Build and call it on the GUI thread.
QuickLookClient liveQuickLookClient();

} // namespace quorin
