#include "CaptureFeature/IngestedCapture.h"

namespace quorin {

std::optional<RemoteCopyOverlayRequest> IngestedCapture::remoteCopyOverlayRequest() const
{
    if (!isRemote)
        return std::nullopt;
    return RemoteCopyOverlayRequest{itemID,          content.kind,        content.title,
                                    content.preview, content.textContent, content.representations,
                                    sourceBundleID,  std::nullopt};
}

} // namespace quorin
