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

void PanelModel::edit(const char *action, std::function<void()> write, std::function<void(bool succeeded)> done)
{
    // On the edits executor, in the order asked for: the history's writer can
    // be held for seconds (a deletion of a long list queued before, sync, a
    // prune), and the GUI thread never waits for it.
    continueOn(this, runOn(m_executors.edits, std::move(write)),
               [action, done = std::move(done)](QFuture<void> finished) {
                   done(edited(action, [&] {
                       finished.waitForFinished();
                       if (finished.isCanceled())
                           throw PersistenceError::database(QStringLiteral("the edit did not run"));
                   }));
               });
}

void PanelModel::createPinboard(const QString &name, const QString &colorHex)
{
    edit(
        "Creating a pinboard",
        [repository = m_repository, name, colorHex] { repository.createPinboard(name, colorHex); },
        [this](bool created) {
            if (created)
                reloadPinboards();
        });
}

void PanelModel::createPinboard(const ItemID &containing, const QString &name, const QString &colorHex)
{
    auto created = std::make_shared<std::optional<Pinboard>>();
    edit(
        "Creating a pinboard",
        [repository = m_repository, name, colorHex, created] { *created = repository.createPinboard(name, colorHex); },
        [this, containing, created](bool succeeded) {
            if (!succeeded)
                return;
            const PinboardID pinboard = (*created)->id();
            // When this fails, the pinboard stands without the item.
            edit(
                "Adding the item to the new pinboard",
                [repository = m_repository, containing, pinboard] { repository.addToPinboard(containing, pinboard); },
                [this, pinboard](bool) {
                    m_draggedItemID.reset();
                    reloadPinboards();
                    selectTab(PanelTab::pinboard(pinboard));
                });
        });
}

void PanelModel::renamePinboard(const PinboardID &pinboard, const QString &name)
{
    edit(
        "Renaming a pinboard",
        [repository = m_repository, pinboard, name] { repository.renamePinboard(pinboard, name); },
        [this](bool) { reloadPinboards(); });
}

void PanelModel::recolorPinboard(const PinboardID &pinboard, const QString &colorHex)
{
    edit(
        "Recoloring a pinboard",
        [repository = m_repository, pinboard, colorHex] { repository.recolorPinboard(pinboard, colorHex); },
        [this](bool) { reloadPinboards(); });
}

void PanelModel::deletePinboard(const PinboardID &pinboard)
{
    edit(
        "Deleting a pinboard", [repository = m_repository, pinboard] { repository.deletePinboard(pinboard); },
        [this](bool) {
            reloadPinboards();
            reload();
        });
}

void PanelModel::addToPinboard(const ClipboardItem &item, const PinboardID &pinboard)
{
    edit(
        "Adding an item to a pinboard",
        [repository = m_repository, id = item.id(), pinboard] { repository.addToPinboard(id, pinboard); },
        [this](bool) { reload(); });
}

void PanelModel::dropItemToPinboard(const ItemID &item, const PinboardID &pinboard)
{
    edit(
        "Dropping an item on a pinboard",
        [repository = m_repository, item, pinboard] { repository.addToPinboard(item, pinboard); },
        [this, pinboard](bool added) {
            if (!added)
                return;
            m_draggedItemID.reset();
            selectTab(PanelTab::pinboard(pinboard));
        });
}

void PanelModel::removeFromPinboard(const ClipboardItem &item)
{
    if (m_selectedTab.isHistory())
        return;
    edit(
        "Removing an item from a pinboard",
        [repository = m_repository, id = item.id(), pinboard = *m_selectedTab.pinboardID()] {
            repository.removeFromPinboard(id, pinboard);
        },
        [this](bool) { reload(); });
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
    edit(
        "Deleting an item", [repository = m_repository, id] { repository.deleteItem(id); },
        [this, id](bool removed) {
            m_deletingItems.remove(id);
            // A deletion that failed, or never ran, left the item whole: it
            // shows again, and the header says why.
            assign(m_deletionFailure,
                   removed ? std::nullopt : std::optional(QStringLiteral("Couldn’t delete the item")),
                   &PanelModel::deletionFailureChanged);
            m_deletionFailureSeen = m_deletionFailure && m_observing;
            reloadKeepingCard();
        });
}

void PanelModel::resumeDeletions()
{
    QList<ItemID> pending;
    try {
        pending = m_repository.pendingDeletions();
    } catch (const PersistenceError &error) {
        qCWarning(lcPanel).noquote()
            << QStringLiteral("Reading the deletions left to do failed: %1").arg(debugDescription(error));
        return;
    }
    for (const ItemID &id : std::as_const(pending))
        deleteItem(id);
}

void PanelModel::renameItem(const ClipboardItem &item, const QString &name)
{
    const QString trimmed = name.trimmed();
    edit(
        "Renaming an item",
        [repository = m_repository, id = item.id(), trimmed] {
            repository.renameItem(id, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
        },
        [this](bool) { reloadKeepingCard(); });
}

QFuture<bool> PanelModel::updateItemText(const ClipboardItem &item, const QString &text)
{
    auto stored = std::make_shared<QPromise<bool>>();
    stored->start();
    edit(
        "Editing an item's text",
        [repository = m_repository, id = item.id(), text] { repository.updateText(id, text); },
        [this, id = item.id(), stored](bool updated) {
            // Failed: the card keeps its text and its reading.
            if (updated) {
                discardInterpretation(id);
                reloadKeepingCard();
            }
            stored->addResult(updated);
            stored->finish();
        });
    return stored->future();
}

} // namespace quorin
