/*
 * Builds a card's drag data as an empty MIME object; the item, its representations and the
 * drag-file client are not read.
 */
#include "PanelFeature/CardDragItemProvider.h"

namespace quorin {

std::unique_ptr<QMimeData> makeCardDragItemProvider(const ClipboardItem &item,
                                                    const QList<ItemRepresentation> &representations,
                                                    const DragFileClient &dragFile)
{
    (void)item;
    (void)representations;
    (void)dragFile;
    return std::make_unique<QMimeData>();
}

} // namespace quorin
