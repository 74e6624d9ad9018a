/*
 * Builds the live incoming-copy client by handing the presenter the desktop's real services. These
 * are Qt's standard writable folders, the cursor position, the current screen layout, the shared
 * desktop entries that name the source application, and a real overlay window. The returned client
 * exposes only `show`, which forwards each request to the one presenter created here. Each copy of
 * the client shares that presenter through the captured shared_ptr.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayClientLive.h"

#include "ClientsLive/Desktop/DesktopActions.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayPresenter.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayWindow.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopySourceLabel.h"
#include "Platform/X11/DesktopEntries.h"

#include <QCursor>
#include <QStandardPaths>

namespace quorin {

RemoteCopyOverlayClient liveRemoteCopyOverlayClient(LinkMetadataClient linkMetadata, QuickLookClient quickLook,
                                                    std::function<void(const ID<ClipboardItem> &item)> onDeleteItem,
                                                    PasteboardClient pasteboard, DragFileClient dragFile,
                                                    std::shared_ptr<Clock> clock, QThreadPool *lookupPool)
{
    const std::shared_ptr<RemoteCopyOverlayPresenter> presenter = RemoteCopyOverlayPresenter::make({
        .actions =
            {
                .dragFile = std::move(dragFile),
                .pasteboard = std::move(pasteboard),
                .quickLook = std::move(quickLook),
                .onDeleteItem = std::move(onDeleteItem),
                .desktop = liveDesktopActions(),
                .standardFolder = [](StandardFolder folder) -> std::optional<QString> {
                    // Any folder other than the desktop maps to Documents.
                    const QString path = QStandardPaths::writableLocation(folder == StandardFolder::desktop
                                                                              ? QStandardPaths::DesktopLocation
                                                                              : QStandardPaths::DocumentsLocation);
                    // Qt gives an empty path when it knows no writable location. That case is
                    // reported as no folder rather than as an empty path.
                    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
                },
            },
        .linkMetadata = std::move(linkMetadata),
        .lookupPool = lookupPool,
        .sourceLabel =
            [entries = DesktopEntries::shared()](const std::optional<QString> &applicationID) {
                // The desktop entries are fetched once, when the client is built, and the same
                // object names the source of every later card.
                return remoteCopySourceLabel(applicationID, *entries);
            },
        .clock = std::move(clock),
        .makeWindow = [] { return std::make_unique<RemoteCopyOverlayWindow>(); },
        .screens = [] { return ScreenLayout::current(); },
        .pointer = [] { return QPointF(QCursor::pos()); },
        .startDrag = {},
    });
    // The lambda holds the presenter's shared_ptr, so the presenter and its window live as long as
    // any copy of this client.
    return RemoteCopyOverlayClient{
        .show = [presenter](const RemoteCopyOverlayRequest &request) { presenter->show(request); },
    };
}

} // namespace quorin
