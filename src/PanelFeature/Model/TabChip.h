#pragma once

#include "Domain/ValueHash.h"
#include "PanelFeature/Model/PanelTab.h"

#include <QString>

#include <optional>

namespace quorin {

// What the tab strip draws for one tab. Its identity is its tab.
struct TabChip {
    PanelTab tab;
    QString title;
    // The pinboard's colour as stored ("#FF3B30"); nothing for the history
    // chip and for a tab whose pinboard is unknown.
    std::optional<QString> colorHex;
    bool isSelected = false;

    const PanelTab &id() const noexcept { return tab; }

    friend bool operator==(const TabChip &, const TabChip &) = default;
};

inline size_t qHash(const TabChip &chip, size_t seed = 0)
{
    return hashFields(seed, chip.tab, chip.title, chip.colorHex, chip.isSelected);
}

} // namespace quorin
