#pragma once

#include "Clients/DragFileClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/QuickLookClient.h"
#include "Clients/RemoteCopyOverlayRequest.h"
#include "ClientsLive/Desktop/DesktopActions.h"
#include "ClientsLive/RemoteCopyOverlay/IncomingFiles.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/UniversalClipboardCardThrowDirection.h"

#include <QFuture>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QThreadPool;

namespace quorin {

// The user's folders the card saves into.
enum class StandardFolder { desktop, documents };

// Everything the incoming-copy card can do with its item: write it back to
// the clipboard, save it as a file, hand it to other applications, open its
// link, preview it, delete it, close or throw the card, and drag it out. One
// per card; it reads only its request and the file it made last. GUI thread.
class RemoteCopyOverlayActions {
public:
    struct Services {
        DragFileClient dragFile;
        // Only `write` is used.
        PasteboardClient pasteboard;
        QuickLookClient quickLook;
        // Deletes the item from the history.
        std::function<void(const ID<ClipboardItem> &item)> onDeleteItem;
        DesktopActions desktop;
        // The user's Desktop or Documents folder; nothing when there is none.
        std::function<std::optional<QString>(StandardFolder folder)> standardFolder;
        // Whether a file name is taken, asked before each candidate is tried.
        IncomingFiles::ExistenceTest fileExists = IncomingFiles::exists;
        // Where saves run; the global pool when none.
        QThreadPool *savePool = nullptr;
    };

    // What saving writes: a file name and its content.
    struct SavePayload {
        QString fileName;
        IncomingFiles::Content content;
        friend bool operator==(const SavePayload &, const SavePayload &) = default;
    };

    // What a drag carries.
    struct DragPayload {
        std::optional<QUrl> fileURL;
        std::optional<QUrl> webURL;
        std::optional<QString> suggestedName;
        QList<RawRepresentation> representations;
    };

    RemoteCopyOverlayActions(RemoteCopyOverlayRequest request, Services services, std::function<void()> onClose,
                             std::function<void(UniversalClipboardCardThrowDirection direction)> onThrow);

    const RemoteCopyOverlayRequest &request() const { return m_request; }

    // The request's representations, in order, without the thumbnail.
    PasteboardPayload payload() const;
    // The text content trimmed when not blank, else the first plain-text
    // representation that is valid UTF-8 and not blank, trimmed.
    std::optional<QString> plainText() const;
    // The text as a web address: one line, http or https (any case), a host.
    std::optional<QUrl> webURL() const;
    bool hasWebURL() const { return webURL().has_value(); }
    // One line that is a file URL, a path under "~/" or an absolute path; the
    // file need not exist.
    static std::optional<QUrl> fileURL(const std::optional<QString> &text);
    // A file-URL representation's file.
    static std::optional<QUrl> fileURL(const RawRepresentation &representation);
    // The file of the first file-URL representation of payload() that has one.
    std::optional<QUrl> payloadFileURL() const;
    // The PNG representation, else the TIFF one; never JPEG or HEIC.
    std::optional<RawRepresentation> imageRepresentation() const;
    // The title trimmed; else the first non-empty line of the text, trimmed
    // and cut to 40 characters; else `fallback`.
    std::optional<QString> baseName(const std::optional<QString> &fallback) const;
    // sanitizedFileName(), with `fallback` for an empty result (or "." or "..").
    static QString cleanFileName(const std::optional<QString> &name, const QString &fallback);
    // The cleaned base ("Incoming Copy" when empty) and, unless it has one
    // already, the extension.
    static QString fileName(const std::optional<QString> &base, const QString &extension);
    // What saving writes: the payload's file copied; else the image; else the
    // text as ".txt"; else the first representation; else nothing.
    std::optional<SavePayload> savePayload() const;
    // Whether a new mail has something to carry: the web link, the item's
    // file (or what one can be exported from), or the text. Writes nothing.
    bool hasMailItems() const;
    bool canOpenInPreview() const;
    bool canPerformPrimaryAction() const;
    // The file made last by a save or an export.
    std::optional<QUrl> lastFileURL() const { return m_lastFileURL; }

    // What a drag carries, and the temporary image file made for it.
    DragPayload dragPayload() const;
    std::optional<QUrl> dragImageFileURL(const DragPayload &payload) const;
    // The drag's data: the file (or the temporary image file, the web link,
    // the text), then the item's identifier type, then each representation
    // under its clipboard formats.
    std::unique_ptr<QMimeData> dragMimeData() const;

    // Saves into the user's folder from a worker; beeps on failure. The
    // future ends when the result has been taken (or the card has gone).
    QFuture<void> save(StandardFolder folder);
    // The file that holds the item without writing one: the payload's own
    // file, else the last file made.
    std::optional<QUrl> knownFileURL() const;
    // Calls `use` on this thread with a file that holds the item:
    // knownFileURL(), else one export into the private "QuorinIncoming"
    // folder, written on the save pool. Nothing when there is none. `use` is
    // not called when the card goes first; the future ends after it.
    QFuture<void> withFile(std::function<void(const std::optional<QUrl> &file)> use);
    // Images: the preview (a failure beeps and keeps the card; a success
    // closes it). Links: the link opens and the card closes.
    void performPrimaryAction();
    // The card's menu. None of these closes the card but delete and close.
    // Those that need the item's file end their futures once it was used.
    void saveToClipboard();
    void saveCleanURLToClipboard();
    void openLink();
    // A new mail with the web link; else with the item's file; else with
    // the text (also when the export fails).
    QFuture<void> composeMail();
    // The item's file with its default application, unless it could run a
    // program (then: beep and a message naming the file).
    QFuture<void> openFile();
    QFuture<void> showInFinder();
    void deleteItem();
    void close();
    void throwCard(UniversalClipboardCardThrowDirection direction);

private:
    RemoteCopyOverlayRequest m_request;
    Services m_services;
    std::function<void()> m_onClose;
    std::function<void(UniversalClipboardCardThrowDirection)> m_onThrow;
    std::optional<QUrl> m_lastFileURL;
    // Continuations of saves end with the card.
    QObject m_context;
};

} // namespace quorin
