#pragma once

#include "Clients/RemoteCopyOverlayRequest.h"
#include "Core/ID.h"
#include "Domain/ClassifiedContent.h"
#include "Domain/ClipboardItem.h"

#include <QString>

#include <optional>

namespace quorin {

// One capture as stored: the item (new or existing), what was classified,
// the application the copy came from, and whether it arrived from another
// device.
struct IngestedCapture {
    ID<ClipboardItem> itemID;
    ClassifiedContent content;
    std::optional<QString> sourceBundleID;
    bool isRemote = false;

    // The incoming-copy card's request for a copy from another device (no
    // link metadata yet); nothing for a local copy.
    std::optional<RemoteCopyOverlayRequest> remoteCopyOverlayRequest() const;

    friend bool operator==(const IngestedCapture &, const IngestedCapture &) = default;
};

} // namespace quorin
