/*
 * Derives what a dragged card offers from the item and its stored representations, and writes an
 * image representation to a temporary file when the drag needs one. make drops the thumbnail and
 * finds the file, first from a file-URL representation and then from the item's text. It then
 * keeps the representations consistent with that file, takes the web link from the text and
 * chooses a suggested name. imageDragFileURL reads the finished payload, including its suggested
 * name, so it must run after make.
 */
#include "PanelFeature/Cards/CardDragPayload.h"

#include "Core/TrimmedText.h"
#include "Domain/DragLocations.h"
#include "Domain/PasteboardTypeID.h"

#include <QFileInfo>

namespace quorin {

namespace Type = PasteboardTypeID;

CardDragPayload CardDragPayload::make(const ClipboardItem &item, const QList<ItemRepresentation> &representations)
{
    CardDragPayload payload;
    for (const ItemRepresentation &representation : representations) {
        // The remaining representations keep the repository's order.
        if (representation.uti != Type::thumbnail)
            payload.representations.append(RawRepresentation{representation.uti, representation.data});
    }

    bool hasFileRepresentation = false;
    for (const RawRepresentation &representation : payload.representations) {
        if (representation.uti != Type::fileURL)
            continue;
        hasFileRepresentation = true;
        // Only the first representation that yields a URL sets the file, but each file-URL
        // representation marks the flag, so none is appended below.
        if (!payload.fileURL)
            payload.fileURL = DragLocations::fileURL(DragLocations::validUtf8(representation.data));
    }
    if (!payload.fileURL) {
        // Copied text is not a copy of the file it names.
        const std::optional<QUrl> named = DragLocations::fileURL(item.textContent);
        // A path found in the text is used only when offersPathFromText accepts the local file.
        if (named && DragLocations::offersPathFromText(named->toLocalFile()))
            payload.fileURL = named;
    }
    // A file taken from the text gets a file-URL representation of its own, so the drag targets
    // list it too.
    if (payload.fileURL && !hasFileRepresentation)
        payload.representations.append(
            RawRepresentation{QString(Type::fileURL), payload.fileURL->toString(QUrl::FullyEncoded).toUtf8()});
    // With no stored representations at all, the text content becomes the only representation, as
    // plain text.
    if (payload.representations.isEmpty() && item.textContent)
        payload.representations.append(RawRepresentation{QString(Type::plainText), item.textContent->toUtf8()});

    payload.webURL = DragLocations::webURL(item.textContent);

    if (const std::optional<QString> name = trimmedUnlessBlank(item.name))
        payload.suggestedName = name;
    else if (const QString last = payload.fileURL ? QFileInfo(payload.fileURL->path()).fileName() : QString();
             !last.isEmpty())
        payload.suggestedName = last;
    else
        payload.suggestedName = trimmedUnlessBlank(item.title);
    return payload;
}

std::optional<QUrl> imageDragFileURL(const CardDragPayload &payload,
                                     const decltype(DragFileClient::temporaryFile) &temporaryFile)
{
    for (const RawRepresentation &representation : payload.representations) {
        if (representation.uti != Type::png && representation.uti != Type::tiff)
            continue;
        try {
            // Only the first PNG or TIFF is tried; a DragFileError on it gives nothing, without
            // trying a later image.
            return temporaryFile(DragFileRequest{representation.data, representation.uti, payload.suggestedName});
        } catch (const DragFileError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace quorin
