#include "Clients/RemoteCopyOverlayRequest.h"

#include "Domain/Classification.h"
#include "Domain/TrackingParameters.h"

namespace quorin {

RemoteCopyOverlayRequest RemoteCopyOverlayRequest::cleaningTrackingParametersForPresentation() const
{
    if (!textContent)
        return *this;
    const std::optional<QString> cleaned = cleanTrackingParameters(*textContent);
    if (!cleaned)
        return *this;
    RemoteCopyOverlayRequest presented = *this;
    presented.textContent = *cleaned;
    presented.preview = collapsedPreview(*cleaned);
    presented.representations = cleanedTrackingURLRepresentations(representations).representations;
    return presented;
}

} // namespace quorin
