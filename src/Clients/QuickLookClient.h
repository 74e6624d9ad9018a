#pragma once

#include "Clients/QuickLookError.h"
#include "Clients/QuickLookPreviewRequest.h"

#include <functional>

namespace quorin {

// The preview window for history items.
struct QuickLookClient {
    // Shows the preview of the request's item; throws QuickLookError when it
    // cannot. GUI thread.
    std::function<void(const QuickLookPreviewRequest &request)> preview;
};

struct QuickLookClientKey {
    using Value = QuickLookClient;
    static constexpr const char *name = "quickLookClient";
    // Reports each call and returns without failing.
    static QuickLookClient testValue();
};

} // namespace quorin
