#pragma once

#include "Clients/DragFileClient.h"
#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"

#include <QList>
#include <QMimeData>

#include <memory>

namespace quorin {

// What a card dragged out of the panel carries. Until the cards arrive no
// card starts a drag, and it carries nothing.
std::unique_ptr<QMimeData> makeCardDragItemProvider(const ClipboardItem &item,
                                                    const QList<ItemRepresentation> &representations,
                                                    const DragFileClient &dragFile);

} // namespace quorin
