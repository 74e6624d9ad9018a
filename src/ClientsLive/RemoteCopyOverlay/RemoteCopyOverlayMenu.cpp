/*
 * Builds the incoming-copy card's context menu in three steps. Conditions::of asks the card's
 * actions what is possible at that moment. `entries` turns those flags into an ordered list of
 * plain values, with dividers as entries that have no action. `menu` wraps each entry as a
 * MenuEntry whose callback runs `perform` on the shared actions. Because entries are plain values
 * that compare with ==, the chosen order can be checked without building a menu.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayMenu.h"

#include "Domain/TrackingParameters.h"

namespace quorin {

RemoteCopyOverlayMenu::Conditions RemoteCopyOverlayMenu::Conditions::of(const RemoteCopyOverlayActions &actions)
{
    // plainText is asked once. A clean-URL entry is offered only when there is text and removing
    // its tracking parameters gives a result.
    const std::optional<QString> text = actions.plainText();
    return Conditions{
        .canSave = actions.savePayload().has_value(),
        .canSaveCleanURL = text && cleanTrackingParameters(*text).has_value(),
        .hasMailItems = actions.hasMailItems(),
        .canOpenInPreview = actions.canOpenInPreview(),
        .isImage = actions.request().kind == ContentKind::image,
        .hasWebURL = actions.hasWebURL(),
    };
}

QList<RemoteCopyOverlayMenu::Entry> RemoteCopyOverlayMenu::entries(const Conditions &conditions)
{
    QList<Entry> menu;
    // Only Delete passes destructive = true.
    const auto add = [&menu](Action action, const char *text, bool destructive = false) {
        menu.append(Entry{action, QString::fromUtf8(text), destructive});
    };
    const auto divider = [&menu] { menu.append(Entry{}); };

    // The Desktop and Documents entries come together or not at all. Save to Clipboard always
    // follows them.
    if (conditions.canSave) {
        add(Action::saveToDesktop, "Save to Desktop");
        add(Action::saveToDocuments, "Save to Documents");
    }
    add(Action::saveToClipboard, "Save to Clipboard");
    if (conditions.canSaveCleanURL)
        add(Action::saveCleanURLToClipboard, "Save Clean URL to Clipboard");
    // The open group, with its leading divider, appears only when at least one open entry applies.
    // A plain text with no web URL, no mail items and nothing to preview gives: Save to Clipboard,
    // divider, Delete, Close.
    if (conditions.hasMailItems || conditions.canOpenInPreview || conditions.isImage || conditions.hasWebURL) {
        divider();
        if (conditions.hasWebURL)
            add(Action::openLink, "Open Link");
        if (conditions.hasMailItems)
            add(Action::openInMail, "Open in Mail");
        if (conditions.canOpenInPreview)
            add(Action::openWithDefaultApplication, "Open with Default Application");
        if (conditions.isImage)
            add(Action::openInImageViewer, "Open in Image Viewer");
    }
    // This divider is always present, before the closing group.
    divider();
    // Showing in the file manager is offered when the item can be saved or opened as a file.
    if (conditions.canSave || conditions.canOpenInPreview)
        add(Action::showInFileManager, "Show in File Manager");
    add(Action::deleteItem, "Delete", true);
    add(Action::close, "Close");
    return menu;
}

QList<MenuEntry> RemoteCopyOverlayMenu::menu(const QList<Entry> &entries,
                                             const std::shared_ptr<RemoteCopyOverlayActions> &actions)
{
    QList<MenuEntry> menu;
    for (const Entry &entry : entries) {
        // A divider becomes a separator and runs no action.
        if (entry.isDivider()) {
            menu << MenuEntry::separator();
            continue;
        }
        // Each callback copies the shared_ptr, so the actions outlive the card for as long as a
        // menu entry holds them. The action is taken from the optional, which is always set for an
        // entry that is not a divider.
        MenuEntry shown = MenuEntry::item(entry.text, [actions, action = *entry.action] { perform(action, *actions); });
        shown.destructive = entry.destructive;
        menu << shown;
    }
    return menu;
}

void RemoteCopyOverlayMenu::perform(Action action, RemoteCopyOverlayActions &actions)
{
    // Each enumerator has a case that returns. The default-application and image-viewer entries
    // both call openFile.
    switch (action) {
    case Action::saveToDesktop:
        actions.save(StandardFolder::desktop);
        return;
    case Action::saveToDocuments:
        actions.save(StandardFolder::documents);
        return;
    case Action::saveToClipboard:
        actions.saveToClipboard();
        return;
    case Action::saveCleanURLToClipboard:
        actions.saveCleanURLToClipboard();
        return;
    case Action::openLink:
        actions.openLink();
        return;
    case Action::openInMail:
        actions.composeMail();
        return;
    case Action::openWithDefaultApplication:
    case Action::openInImageViewer:
        actions.openFile();
        return;
    case Action::showInFileManager:
        actions.showInFinder();
        return;
    case Action::deleteItem:
        actions.deleteItem();
        return;
    case Action::close:
        actions.close();
        return;
    }
}

} // namespace quorin
