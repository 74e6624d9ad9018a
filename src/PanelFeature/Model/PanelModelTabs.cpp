// PanelModel: tab switching, pinboard and item edits. Repository errors here
// are never shown: what failed is either left alone or the list shows what is
// stored. They are logged, as errors; anything else an edit throws is a fault
// of Quorin's own, and logged as one.

#include "PanelFeature/Model/PanelModel.h"

#include "Core/ContinueOn.h"
#include "Core/Logging.h"
#include "Persistence/PersistenceError.h"

namespace quorin {

namespace {

// Runs one edit of the history; false when it failed (and was logged).
template<typename Edit>
bool edited(const char *action, Edit edit)
{
    try {
        edit();
        return true;
    } catch (const PersistenceError &error) {
        qCWarning(lcPanel).noquote()
            << QStringLiteral("%1 failed: %2").arg(QLatin1String(action), debugDescription(error));
    } catch (...) {
        qCCritical(lcPanel).noquote()
            << QStringLiteral("%1 failed unexpectedly: %2").arg(QLatin1String(action), currentExceptionText());
    }
    return false;
}

} // namespace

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
    selectTab(m_tabs.at((current + 1) % m_tabs.size()));
}

void PanelModel::previousTab()
{
    const qsizetype current = m_tabs.indexOf(m_selectedTab);
    if (current < 0)
        return;
    selectTab(m_tabs.at((current + m_tabs.size() - 1) % m_tabs.size()));
}

void PanelModel::reloadKeepingCard()
{
    reload(focusedItemID());
}

void PanelModel::createPinboard(const QString &name, const QString &colorHex)
{
    if (!edited("Creating a pinboard", [&] { m_repository.createPinboard(name, colorHex); }))
        return;
    reloadPinboards();
}

void PanelModel::createPinboard(const ItemID &containing, const QString &name, const QString &colorHex)
{
    std::optional<Pinboard> created;
    if (!edited("Creating a pinboard", [&] { created = m_repository.createPinboard(name, colorHex); }))
        return;
    // When this fails, the pinboard stands without the item.
    edited("Adding the item to the new pinboard", [&] { m_repository.addToPinboard(containing, created->id()); });
    m_draggedItemID.reset();
    reloadPinboards();
    selectTab(PanelTab::pinboard(created->id()));
}

void PanelModel::renamePinboard(const PinboardID &pinboard, const QString &name)
{
    edited("Renaming a pinboard", [&] { m_repository.renamePinboard(pinboard, name); });
    reloadPinboards();
}

void PanelModel::recolorPinboard(const PinboardID &pinboard, const QString &colorHex)
{
    edited("Recoloring a pinboard", [&] { m_repository.recolorPinboard(pinboard, colorHex); });
    reloadPinboards();
}

void PanelModel::deletePinboard(const PinboardID &pinboard)
{
    edited("Deleting a pinboard", [&] { m_repository.deletePinboard(pinboard); });
    reloadPinboards();
    reload();
}

void PanelModel::addToPinboard(const ClipboardItem &item, const PinboardID &pinboard)
{
    edited("Adding an item to a pinboard", [&] { m_repository.addToPinboard(item.id(), pinboard); });
    reload();
}

void PanelModel::dropItemToPinboard(const ItemID &item, const PinboardID &pinboard)
{
    if (!edited("Dropping an item on a pinboard", [&] { m_repository.addToPinboard(item, pinboard); }))
        return;
    m_draggedItemID.reset();
    selectTab(PanelTab::pinboard(pinboard));
}

void PanelModel::removeFromPinboard(const ClipboardItem &item)
{
    if (m_selectedTab.isHistory())
        return;
    edited("Removing an item from a pinboard",
           [&] { m_repository.removeFromPinboard(item.id(), *m_selectedTab.pinboardID()); });
    reload();
}

void PanelModel::deleteItem(const ItemID &id)
{
    // Asked again before the deletion has ended: it is under way already.
    if (m_deletingItems.contains(id))
        return;
    // The card goes at once, and focus stays where it was. The deletion is
    // one transaction that can take seconds (a list of a million files):
    // until it commits, reads still find the item, and every load leaves it
    // out.
    m_deletingItems.insert(id);
    discardInterpretation(id);
    QList<ClipboardItem> kept = m_visibleItems;
    kept.removeIf([&](const ClipboardItem &shown) { return shown.id() == id; });
    assign(m_visibleItems, std::move(kept), &PanelModel::visibleItemsChanged);
    restoreFocus(std::nullopt);
    const QFuture<void> deleted =
        runOn(m_executors.edits, [repository = m_repository, id] { repository.deleteItem(id); });
    continueOn(this, deleted, [this, id](QFuture<void> done) {
        m_deletingItems.remove(id);
        // A deletion that failed, or never ran, left the item whole: it shows
        // again, and the header says why.
        const bool removed = edited("Deleting an item", [&] {
            done.waitForFinished();
            if (done.isCanceled())
                throw PersistenceError::database(QStringLiteral("the deletion did not run"));
        });
        assign(m_deletionFailure, removed ? std::nullopt : std::optional(QStringLiteral("Couldn’t delete the item")),
               &PanelModel::deletionFailureChanged);
        reloadKeepingCard();
    });
}

void PanelModel::renameItem(const ClipboardItem &item, const QString &name)
{
    const QString trimmed = name.trimmed();
    edited("Renaming an item",
           [&] { m_repository.renameItem(item.id(), trimmed.isEmpty() ? std::nullopt : std::optional(trimmed)); });
    reloadKeepingCard();
}

bool PanelModel::updateItemText(const ClipboardItem &item, const QString &text)
{
    if (!edited("Editing an item's text", [&] { m_repository.updateText(item.id(), text); }))
        return false; // the card keeps its text and its reading
    discardInterpretation(item.id());
    reloadKeepingCard();
    return true;
}

} // namespace quorin
