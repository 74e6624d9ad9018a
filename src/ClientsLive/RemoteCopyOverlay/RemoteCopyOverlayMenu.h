#pragma once

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"
#include "Menus/MenuEntry.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorin {

// The incoming-copy card's context menu, as a model: which entries it has,
// in order, decided when it opens.
struct RemoteCopyOverlayMenu {
    enum class Action {
        saveToDesktop,
        saveToDocuments,
        saveToClipboard,
        saveCleanURLToClipboard,
        openLink,
        openInMail,
        openWithDefaultApplication,
        openInImageViewer,
        showInFileManager,
        deleteItem,
        close,
    };

    // An entry, or a divider (no action).
    struct Entry {
        std::optional<Action> action;
        QString text;
        bool destructive = false;

        bool isDivider() const { return !action; }
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // What the entries depend on, asked of the card's actions.
    struct Conditions {
        bool canSave = false;         // savePayload() gives a payload
        bool canSaveCleanURL = false; // the text loses tracking parameters
        bool hasMailItems = false;
        bool canOpenInPreview = false;
        bool isImage = false;
        bool hasWebURL = false;

        // Asks `actions` (the mail items may export the item's file).
        static Conditions of(const RemoteCopyOverlayActions &actions);
    };

    static QList<Entry> entries(const Conditions &conditions);

    // Runs a chosen entry's action.
    static void perform(Action action, RemoteCopyOverlayActions &actions);

    // The entries as the menu shows them, each performing its action on
    // `actions`.
    static QList<MenuEntry> menu(const QList<Entry> &entries, const std::shared_ptr<RemoteCopyOverlayActions> &actions);
};

} // namespace quorin
