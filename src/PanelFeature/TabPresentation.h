#pragma once

#include "Domain/Pinboard.h"
#include "PanelFeature/PanelTab.h"
#include "PanelFeature/TabChip.h"

#include <QList>

// What the tab strip shows of the panel's tabs.
namespace quorin {

// One chip per tab, in tab order: "Clipboard History" without colour for the
// history tab; for a pinboard tab the name and colour of the first pinboard
// with its identifier (an empty title and no colour when there is none). The
// chip whose tab equals `selectedTab` is selected.
QList<TabChip> tabChips(const QList<PanelTab> &tabs, const QList<Pinboard> &pinboards, const PanelTab &selectedTab);

} // namespace quorin
