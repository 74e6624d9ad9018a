#pragma once

#include "Clients/RemoteCopyOverlayRequest.h"

#include <functional>

namespace quorin {

// The card that announces a copy arriving from another device.
struct RemoteCopyOverlayClient {
    // Shows the card for the request. GUI thread.
    std::function<void(const RemoteCopyOverlayRequest &request)> show;
};

struct RemoteCopyOverlayClientKey {
    using Value = RemoteCopyOverlayClient;
    static constexpr const char *name = "remoteCopyOverlayClient";
    static RemoteCopyOverlayClient testValue();
};

} // namespace quorin
