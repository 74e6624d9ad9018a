#pragma once

#include "Clients/DragFileClient.h"
#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"
#include "Domain/RawRepresentation.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorin {

// What a card dragged out of the panel offers: the item's file, its web link,
// a name for a file made from the drop, and the representations in order.
struct CardDragPayload {
    std::optional<QUrl> fileURL;
    std::optional<QUrl> webURL;
    std::optional<QString> suggestedName;
    QList<RawRepresentation> representations;

    // From the item and its stored representations (in the repository's
    // order): the thumbnail is never offered; the file is the first file-URL
    // representation's, else the one the item's text names, when that is an
    // existing regular file reached through no hidden component.
    static CardDragPayload make(const ClipboardItem &item, const QList<ItemRepresentation> &representations);

    friend bool operator==(const CardDragPayload &, const CardDragPayload &) = default;
};

// A temporary file holding the payload's first PNG or TIFF representation,
// named from the suggested name; nothing when there is none or the file
// cannot be made.
std::optional<QUrl> imageDragFileURL(const CardDragPayload &payload,
                                     const decltype(DragFileClient::temporaryFile) &temporaryFile);

} // namespace quorin
