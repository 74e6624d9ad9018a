#pragma once

#include "Clients/DragFileClient.h"
#include "Clients/PasteboardClient.h"
#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorin {

// The data of a card's drag. XDND has no place for a suggested file name: it
// only names the temporary image file, and is kept here for tests.
class CardDragMimeData final : public QMimeData {
    Q_OBJECT

public:
    std::optional<QString> suggestedName;
};

// What a card dragged out of the panel carries, in this order: its file (or
// a temporary file of its image, else its web link) as the URI list; the
// item's identifier under Quorin's own type; then every stored
// representation under its X11 targets, as `dragFormats` maps them, with the
// text set as the MIME data's text. GUI thread.
std::unique_ptr<CardDragMimeData> makeCardDragItemProvider(const ClipboardItem &item,
                                                           const QList<ItemRepresentation> &representations,
                                                           const decltype(DragFileClient::temporaryFile) &temporaryFile,
                                                           const decltype(PasteboardClient::dragFormats) &dragFormats);

// The MIME types a drop of a card is recognised by, in order: the item
// identifier's type, UTF-8 and plain text, the URI list, PNG and TIFF.
const QStringList &cardDragTypes();

} // namespace quorin
