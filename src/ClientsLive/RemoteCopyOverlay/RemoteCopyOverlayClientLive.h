#pragma once

#include "Clients/DragFileClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/QuickLookClient.h"
#include "Clients/RemoteCopyOverlayClient.h"
#include "Core/Clock.h"
#include "Domain/ClipboardItem.h"

#include <functional>
#include <memory>

class QThreadPool;

namespace quorin {

// The incoming-copy card (RemoteCopyOverlayPresenter) with the desktop's own
// tools: its window, the screens and pointer Qt reports, the user's
// Desktop and Documents folders, the applications' desktop entries for its
// source line, and the timer on `clock`. `onDeleteItem` deletes an item from
// the history; only `pasteboard.write` is used. The link lookups run on
// `lookupPool`. The client holds the presenter for its own lifetime. GUI
// thread.
RemoteCopyOverlayClient liveRemoteCopyOverlayClient(LinkMetadataClient linkMetadata, QuickLookClient quickLook,
                                                    std::function<void(const ID<ClipboardItem> &item)> onDeleteItem,
                                                    PasteboardClient pasteboard, DragFileClient dragFile,
                                                    std::shared_ptr<Clock> clock, QThreadPool *lookupPool);

} // namespace quorin
