#pragma once

#include "Clients/AppBundleClient.h"
#include "Clients/AppIconClient.h"
#include "Clients/DragFileClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/FocusClient.h"
#include "Clients/FrontmostAppClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/ImageConversionClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Clients/MacActivityClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Clients/ModifierStateClient.h"
#include "Clients/OCRClient.h"
#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
#include "Clients/PointerStateClient.h"
#include "Clients/QuickLookClient.h"
#include "Clients/RemoteCopyOverlayClient.h"
#include "Clients/SoundClient.h"
#include "Clients/SummaryClient.h"
#include "Clients/ThumbnailClient.h"
#include "Clients/WindowSystemClient.h"
#include "Domain/ClipboardItem.h"
#include "Net/HttpFetcher.h"
#include "Settings/SettingsStore.h"

#include <functional>
#include <memory>

namespace quorin {

// Every live service of the running program, each built once: the one place
// that knows which live value serves which interface. Start-up builds it and
// hands each user the services it needs.
//
// The values share what they need among themselves (one X connection for the
// desktop questions, the window the panel remembered, the clipboard); copies
// of a value share it too. Destroy the last copy on the GUI thread.
struct LiveServices {
    // The one HTTP layer, built first: the web services below fetch through
    // it, and callers that must not wait on the GUI thread use its pool.
    // Start-up shuts it down before anything it serves goes.
    std::shared_ptr<HttpFetcher> http;
    PasteboardClient pasteboard;
    PasteInjectionClient pasteInjection;
    PermissionsClient permissions;
    FocusClient focus;
    ModifierStateClient modifierState;
    PointerStateClient pointerState;
    WindowSystemClient windowSystem;
    MacActivityClient macActivity;
    FrontmostAppClient frontmostApp;
    AppIconClient appIcon;
    AppBundleClient appBundle;
    HotkeyClient hotkey;
    DragFileClient dragFile;
    ImageConversionClient imageConversion;
    ThumbnailClient thumbnail;
    OCRClient ocr;
    SummaryClient summary;
    LinkMetadataClient linkMetadata;
    FaviconClient favicon;
    // Maps of copied coordinates, from tiles fetched through `http`.
    MapSnapshotClient mapSnapshot;
    SoundClient sound;
    LaunchAtLoginClient launchAtLogin;
    // Previews for the incoming-copy card and for the panel: two values, each
    // with a presenter of its own, showing their items in the one preview
    // window.
    QuickLookClient cardQuickLook;
    QuickLookClient panelQuickLook;
    // The card that announces a copy from another device, with the card's
    // preview value, this record's clipboard, drag files and link metadata,
    // and the HTTP layer's pool for its lookups.
    RemoteCopyOverlayClient remoteCopyOverlay;

    // What the live values take from start-up.
    struct StartUp {
        // Deletes an item from the history (the card's "Delete").
        std::function<void(const ID<ClipboardItem> &item)> deleteHistoryItem;
    };

    // Builds them on the GUI thread. The clipboard asks `settings` whether to
    // capture copies from other devices at every read, and the global
    // shortcuts are kept in the same preferences file. Without an X display
    // the desktop services answer as their live builders say (nothing active,
    // no keystroke, no grab).
    static LiveServices build(const SettingsStore &settings, StartUp startUp);
};

} // namespace quorin
