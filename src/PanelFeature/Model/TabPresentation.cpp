/*
 * Builds the tab strip's chips by pairing each tab with its pinboard's name and colour. It also
 * holds the fixed table of pinboard colours, and a list of their hex texts derived from it once.
 */
#include "PanelFeature/Model/TabPresentation.h"

#include <QHash>

namespace quorin {

QList<TabChip> tabChips(const QList<PanelTab> &tabs, const QList<Pinboard> &pinboards, const PanelTab &selectedTab)
{
    // The first pinboard of each identifier, found in constant time: there
    // may be thousands.
    QHash<ID<Pinboard>, const Pinboard *> byID;
    byID.reserve(pinboards.size());
    for (const Pinboard &pinboard : pinboards) {
        // Checking before inserting keeps the earliest pinboard when an identifier repeats,
        // because insert on its own would let a later duplicate replace it.
        if (!byID.contains(pinboard.id()))
            byID.insert(pinboard.id(), &pinboard);
    }
    QList<TabChip> chips;
    chips.reserve(tabs.size());
    for (const PanelTab &tab : tabs) {
        // The chip starts with an empty title and no colour, and a pinboard tab keeps that when
        // its identifier is missing from the list.
        TabChip chip{tab, QString(), std::nullopt, tab == selectedTab};
        if (tab.isHistory()) {
            chip.title = QStringLiteral("Clipboard History");
        } else if (const Pinboard *pinboard = byID.value(*tab.pinboardID())) {
            chip.title = pinboard->name;
            chip.colorHex = pinboard->colorHex;
        }
        chips.append(std::move(chip));
    }
    return chips;
}

const std::array<PinboardPaletteChoice, 8> &PinboardPalette::choices()
{
    static const std::array<PinboardPaletteChoice, 8> table{{
        {QStringLiteral("Red"), QStringLiteral("#FF3B30")},
        {QStringLiteral("Orange"), QStringLiteral("#FF9500")},
        {QStringLiteral("Yellow"), QStringLiteral("#FFCC00")},
        {QStringLiteral("Green"), QStringLiteral("#34C759")},
        {QStringLiteral("Teal"), QStringLiteral("#30B0C7")},
        {QStringLiteral("Blue"), QStringLiteral("#007AFF")},
        {QStringLiteral("Purple"), QStringLiteral("#AF52DE")},
        {QStringLiteral("Pink"), QStringLiteral("#FF2D55")},
    }};
    return table;
}

const QStringList &PinboardPalette::colors()
{
    // Function-local statics are built once, also under concurrent first use.
    static const QStringList hexes = [] {
        QStringList built;
        for (const PinboardPaletteChoice &choice : choices())
            built << choice.hex;
        return built;
    }();
    return hexes;
}

} // namespace quorin
