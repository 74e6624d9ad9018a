/*
 * Maps the panel's tabs to the chips the tab strip draws, looking up each pinboard tab's name and
 * colour by the pinboard's identifier.
 */
#include "PanelFeature/TabPresentation.h"

#include <algorithm>

namespace quorin {

QList<TabChip> tabChips(const QList<PanelTab> &tabs, const QList<Pinboard> &pinboards, const PanelTab &selectedTab)
{
    QList<TabChip> chips;
    chips.reserve(tabs.size());
    for (const PanelTab &tab : tabs) {
        // Selection comes from tab equality, so every chip whose tab equals selectedTab is marked
        // selected.
        TabChip chip{tab, QString(), std::nullopt, tab == selectedTab};
        if (tab.isHistory()) {
            chip.title = QStringLiteral("Clipboard History");
        } else {
            const auto pinboard = std::find_if(pinboards.cbegin(), pinboards.cend(), [&](const Pinboard &candidate) {
                // Only a tab that is not the history tab reaches this lookup, and its pinboard
                // identifier is dereferenced here.
                return candidate.id() == *tab.pinboardID();
            });
            if (pinboard != pinboards.cend()) {
                chip.title = pinboard->name;
                chip.colorHex = pinboard->colorHex;
            }
        }
        chips.append(std::move(chip));
    }
    return chips;
}

} // namespace quorin
