// PanelModel: tab switching, pinboard and item edits. Repository errors here
// are never shown: what failed is either left alone or the list shows what is
// stored.

#include "PanelFeature/PanelModel.h"

namespace quorin {

// A tab that isn't in m_tabs is ignored. Switching also stops any running search and clears the
// search text and the focused value index before reloading for the new tab.
void PanelModel::selectTab(const PanelTab &tab)
{
    if (!m_tabs.contains(tab))
        return;
    setSelectedTab(tab);
    cancelSearch();
    assign(m_searchText, QString(), &PanelModel::searchTextChanged);
    assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
           &PanelModel::focusedInterpretationValueIndexChanged);
    reload();
}

void PanelModel::nextTab()
{
    const qsizetype current = m_tabs.indexOf(m_selectedTab);
    if (current < 0)
        return;
    // Wraps around: with three tabs, index 2 goes to (2 + 1) % 3 = 0.
    selectTab(m_tabs.at((current + 1) % m_tabs.size()));
}

void PanelModel::previousTab()
{
    const qsizetype current = m_tabs.indexOf(m_selectedTab);
    if (current < 0)
        return;
    // Adding the size before subtracting keeps the index from going negative: from index 0 of
    // three tabs, (0 + 3 - 1) % 3 = 2.
    selectTab(m_tabs.at((current + m_tabs.size() - 1) % m_tabs.size()));
}

void PanelModel::reloadKeepingCard()
{
    reload(focusedItemID());
}

void PanelModel::createPinboard(const QString &name, const QString &colorHex)
{
    try {
        m_repository.createPinboard(name, colorHex);
    } catch (...) {
        return;
    }
    reloadPinboards();
}

void PanelModel::createPinboard(const ItemID &containing, const QString &name, const QString &colorHex)
{
    // If creation fails there is no pinboard to add the item to, so the method stops here.
    std::optional<Pinboard> created;
    try {
        created = m_repository.createPinboard(name, colorHex);
    } catch (...) {
        return;
    }
    // A failed add still clears the drag and opens the new pinboard, which is then empty.
    try {
        m_repository.addToPinboard(containing, created->id());
    } catch (...) {
        // The pinboard stands without the item.
    }
    m_draggedItemID.reset();
    reloadPinboards();
    selectTab(PanelTab::pinboard(created->id()));
}

void PanelModel::renamePinboard(const PinboardID &pinboard, const QString &name)
{
    // Errors are dropped, and the reload then shows whatever the store holds, renamed or not.
    try {
        m_repository.renamePinboard(pinboard, name);
    } catch (...) {}
    reloadPinboards();
}

void PanelModel::recolorPinboard(const PinboardID &pinboard, const QString &colorHex)
{
    try {
        m_repository.recolorPinboard(pinboard, colorHex);
    } catch (...) {}
    reloadPinboards();
}

void PanelModel::deletePinboard(const PinboardID &pinboard)
{
    try {
        m_repository.deletePinboard(pinboard);
    } catch (...) {}
    reloadPinboards();
    reload();
}

void PanelModel::addToPinboard(const ClipboardItem &item, const PinboardID &pinboard)
{
    try {
        m_repository.addToPinboard(item.id(), pinboard);
    } catch (...) {}
    reload();
}

void PanelModel::dropItemToPinboard(const ItemID &item, const PinboardID &pinboard)
{
    // Unlike addToPinboard, a failed drop keeps the drag state and stays on the current tab.
    try {
        m_repository.addToPinboard(item, pinboard);
    } catch (...) {
        return;
    }
    m_draggedItemID.reset();
    selectTab(PanelTab::pinboard(pinboard));
}

void PanelModel::removeFromPinboard(const ClipboardItem &item)
{
    // Removing needs a pinboard tab; on the history tab there is no pinboard to remove from.
    if (m_selectedTab.isHistory())
        return;
    try {
        m_repository.removeFromPinboard(item.id(), *m_selectedTab.pinboardID());
    } catch (...) {}
    reload();
}

void PanelModel::deleteItem(const ClipboardItem &item)
{
    try {
        m_repository.deleteItem(item.id());
    } catch (...) {}
    // The reading is discarded even when the deletion threw, and the reload shows the item again
    // if it is still stored.
    discardInterpretation(item.id());
    reload();
}

void PanelModel::renameItem(const ClipboardItem &item, const QString &name)
{
    // A name that is blank after trimming is stored as no name.
    const QString trimmed = name.trimmed();
    try {
        m_repository.renameItem(item.id(), trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
    } catch (...) {}
    reloadKeepingCard();
}

void PanelModel::updateItemText(const ClipboardItem &item, const QString &text)
{
    try {
        m_repository.updateText(item.id(), text);
    } catch (...) {
        return; // the card keeps its text and its reading
    }
    // The old reading was made for the old text, so it is dropped before the reload.
    discardInterpretation(item.id());
    reloadKeepingCard();
}

} // namespace quorin
