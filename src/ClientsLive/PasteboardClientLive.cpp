#include "ClientsLive/PasteboardClientLive.h"

namespace quorin {

PasteboardClient livePasteboardClient(std::function<bool()> captureRemoteClipboard,
                                      std::shared_ptr<const AppIdResolver> resolver, X11Clipboard::Options options)
{
    const auto clipboard =
        std::make_shared<X11Clipboard>(std::move(captureRemoteClipboard), std::move(resolver), std::move(options));
    return PasteboardClient{
        // Polled twice a second: no round trip to the X server when nothing changed.
        .changeCount = [clipboard] { return clipboard->arrivedChangeCount(); },
        .readCapture = [clipboard] { return clipboard->readCapture(); },
        .write = [clipboard](const PasteboardPayload &payload) { clipboard->write(payload); },
        // X11 has no per-application clipboard access setting.
        .accessBehavior = [] { return PasteboardAccessBehavior::platformDefault; },
    };
}

} // namespace quorin
