/*
 * Builds the program's single set of live services from the settings file and start-up's
 * callbacks. It opens the X desktop once and hands it, or its resolver and focus parts, to every
 * desktop-facing builder. It makes one HTTP fetcher that the link metadata, favicon, map and
 * overlay services all use. The pasteboard, drag-file, link-metadata and card preview values are
 * built first as locals, so the overlay is given those very values rather than new ones.
 */
#include "ClientsLive/LiveServices.h"

#include "ClientsLive/Desktop/AppBundleClientLive.h"
#include "ClientsLive/Desktop/AppIconClientLive.h"
#include "ClientsLive/Desktop/DragFileClientLive.h"
#include "ClientsLive/Desktop/LaunchAtLoginClientLive.h"
#include "ClientsLive/Images/ImageConversionClientLive.h"
#include "ClientsLive/Images/OCRClientLive.h"
#include "ClientsLive/Images/ThumbnailClientLive.h"
#include "ClientsLive/Maps/MapSnapshotClientLive.h"
#include "ClientsLive/QuickLook/QuickLookClientLive.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayClientLive.h"
#include "ClientsLive/Sounds/SoundClientLive.h"
#include "ClientsLive/Text/SummaryClientLive.h"
#include "ClientsLive/Web/FaviconClientLive.h"
#include "ClientsLive/Web/LinkMetadataClientLive.h"
#include "ClientsLive/X11/FocusClientLive.h"
#include "ClientsLive/X11/FrontmostAppClientLive.h"
#include "ClientsLive/X11/HotkeyClientLive.h"
#include "ClientsLive/X11/MacActivityClientLive.h"
#include "ClientsLive/X11/ModifierStateClientLive.h"
#include "ClientsLive/X11/PasteInjectionClientLive.h"
#include "ClientsLive/X11/PasteboardClientLive.h"
#include "ClientsLive/X11/PermissionsClientLive.h"
#include "ClientsLive/X11/PointerStateClientLive.h"
#include "ClientsLive/X11/WindowSystemClientLive.h"
#include "Platform/X11/X11Desktop.h"
#include "Settings/CapturePreferences.h"

#include <QSettings>

namespace quorin {

LiveServices LiveServices::build(const SettingsStore &settings, StartUp startUp)
{
    // Null when there is no X display. Every builder below is handed that null as it is, or a part
    // of it chosen by hand, and answers on its own terms.
    const std::shared_ptr<X11Desktop> desktop = X11Desktop::open();
    // With no desktop the clipboard still needs a resolver, so it gets one of its own that nothing
    // else shares.
    const auto resolver = desktop ? desktop->resolver : std::make_shared<AppIdResolver>();
    // Shortcuts go through a separate QSettings opened on the same file name in INI format, so
    // they land in the same preferences file as `settings`.
    const auto hotkeys = std::make_shared<X11GlobalHotkeys>(
        ShortcutStore(std::make_shared<QSettings>(settings.fileName(), QSettings::IniFormat)));
    const auto http = std::make_shared<HttpFetcher>();
    const LinkMetadataClient linkMetadata = liveLinkMetadataClient(http);
    X11Clipboard::Options clipboardOptions;
    // A copy marked secret is read only to be stored.
    clipboardOptions.readsConcealed = [settings] { return !capturePreferences(settings).ignoreRules.ignoreConcealed; };
    // The same each-read question decides whether to capture copies from other devices. The result
    // is kept as a local because the overlay must write through this same client.
    const PasteboardClient pasteboard = livePasteboardClient(
        [settings] { return settings.captureUniversalClipboard().get(); }, resolver, std::move(clipboardOptions));
    const DragFileClient dragFile = liveDragFileClient();
    // Kept as a local so the overlay gets this value, while the panel gets a second value from
    // another liveQuickLookClient call.
    const QuickLookClient cardQuickLook = liveQuickLookClient();
    return LiveServices{
        .http = http,
        .pasteboard = pasteboard,
        .pasteInjection = livePasteInjectionClient(desktop),
        .permissions = livePermissionsClient(desktop),
        .focus = liveFocusClient(desktop ? desktop->focus : nullptr),
        .modifierState = liveModifierStateClient(desktop),
        .pointerState = livePointerStateClient(desktop),
        .windowSystem = liveWindowSystemClient(),
        .macActivity = liveMacActivityClient(desktop),
        .frontmostApp = liveFrontmostAppClient(desktop),
        .appIcon = liveAppIconClient(),
        .appBundle = liveAppBundleClient(),
        .hotkey = liveHotkeyClient(hotkeys),
        .dragFile = dragFile,
        .imageConversion = liveImageConversionClient(),
        .thumbnail = liveThumbnailClient(installedTextRecognitionHelper(), SystemClock::shared()),
        .ocr = liveOCRClient(installedTextRecognitionHelper()),
        .summary = liveSummaryClient(),
        .linkMetadata = linkMetadata,
        .favicon = liveFaviconClient(http),
        .mapSnapshot = liveMapSnapshotClient(http, SystemClock::shared()),
        .sound = liveSoundClient(),
        .launchAtLogin = liveLaunchAtLoginClient(),
        .cardQuickLook = cardQuickLook,
        .panelQuickLook = liveQuickLookClient(),
        // The card writes through the one clipboard client: it only writes,
        // and a second client would watch the clipboard for nothing. Its link
        // lookups wait on the network, on the HTTP layer's pool.
        .remoteCopyOverlay =
            liveRemoteCopyOverlayClient(linkMetadata, cardQuickLook, std::move(startUp.deleteHistoryItem), pasteboard,
                                        dragFile, SystemClock::shared(), http->pool()),
    };
}

} // namespace quorin
