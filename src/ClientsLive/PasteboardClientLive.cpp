#include "ClientsLive/PasteboardClientLive.h"

namespace quorin {

PasteboardClient livePasteboardClient(std::function<bool()> captureRemoteClipboard,
                                      std::shared_ptr<const AppIdResolver> resolver, X11Clipboard::Options options)
{
    const auto clipboard =
        std::make_shared<X11Clipboard>(std::move(captureRemoteClipboard), std::move(resolver), std::move(options));
    return PasteboardClient{
        [clipboard] { return clipboard->changeCount(); },
        [clipboard] { return clipboard->readCapture(); },
        [clipboard](const PasteboardPayload &payload) { clipboard->write(payload); },
        // X11 has no per-application clipboard access setting.
        [] { return PasteboardAccessBehavior::platformDefault; },
    };
}

} // namespace quorin
