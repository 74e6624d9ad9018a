/*
 * Copies out the items that a source filter keeps, in their original order; with no filter the
 * input list comes back whole.
 */
#include "PanelFeature/Model/SourceFilter.h"

namespace quorin {

QList<ClipboardItem> applySourceFilter(const QList<ClipboardItem> &items, const std::optional<SourceFilter> &filter)
{
    if (!filter)
        return items;
    QList<ClipboardItem> kept;
    for (const ClipboardItem &item : items)
        if (filter->keeps(item))
            kept.append(item);
    return kept;
}

} // namespace quorin
