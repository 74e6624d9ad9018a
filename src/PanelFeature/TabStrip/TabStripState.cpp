/*
 * Keeps the tab strip's form and hover state and turns the user's actions into PanelModel calls.
 * Each setter or command updates its fields and then calls changed, so that onChanged lets the
 * widgets redraw. Commands that open or close the create form or a rename also call
 * reportInlineEditor. A drop is read from its MIME data or from the model's currently dragged
 * card, and its action is queued to the event loop instead of running inside the drop handler.
 */
#include "PanelFeature/TabStrip/TabStripState.h"

#include "Core/Utf8.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Cards/CardDragItemProvider.h"
#include "PanelFeature/Model/PanelModel.h"

#include <QMetaObject>
#include <QMimeData>

#include <algorithm>

namespace quorin {

namespace {

// The first colour of the palette, where every new form starts.
const QString defaultColor = QStringLiteral("#FF3B30");

} // namespace

TabStripState::TabStripState(PanelModel &model, std::function<void(bool isEditing)> onInlineEditorChanged,
                             QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_onInlineEditorChanged(std::move(onInlineEditorChanged))
    , m_createColor(defaultColor)
{}

void TabStripState::setCreateName(const QString &name)
{
    m_createName = name;
    changed();
}

void TabStripState::setCreateColor(const QString &colorHex)
{
    m_createColor = colorHex;
    changed();
}

void TabStripState::setRenameText(const QString &text)
{
    m_renameText = text;
    changed();
}

void TabStripState::select(const TabChip &chip)
{
    m_model.selectTab(chip.tab);
}

void TabStripState::chipsChanged(const QList<TabChip> &chips)
{
    // Only a pending rename depends on the chip list; with none there is nothing to check.
    if (!m_renameTarget)
        return;
    const PanelTab renamed = PanelTab::pinboard(m_renameTarget->id);
    // The rename is dismissed once no chip carries that pinboard's tab.
    if (std::none_of(chips.cbegin(), chips.cend(), [&](const TabChip &chip) { return chip.tab == renamed; }))
        dismissRename();
}

bool TabStripState::isTargeted(const TabChip &chip) const
{
    // The first check keeps a history chip, which has no identifier, from matching an empty
    // m_targetedPinboard.
    return chip.tab.pinboardID() && chip.tab.pinboardID() == m_targetedPinboard;
}

TabStripState::ChipLook TabStripState::chipLook(bool targeted, bool selected)
{
    // A drag target outranks selection: for example, a selected chip under a drag gets background
    // 0.24 and a border of 0.45 at width 1.5.
    if (targeted)
        return {0.24, 0.45, 1.5};
    if (selected)
        return {0.16, 0.22, 1};
    return {0.06, 0, 1};
}

void TabStripState::beginCreate(const std::optional<ItemID> &containing)
{
    m_createName.clear();
    m_createColor = defaultColor;
    m_createContainingItem = containing;
    m_showingCreate = true;
    changed();
    reportInlineEditor();
}

void TabStripState::dismissCreate()
{
    resetCreateForm();
    changed();
    reportInlineEditor();
}

void TabStripState::commitCreate()
{
    const QString trimmed = m_createName.trimmed();
    const QString name = trimmed.isEmpty() ? tr("Pinboard") : trimmed;
    // The form is read before the model runs: what it changes may reach the
    // strip while it does.
    const QString color = m_createColor;
    const std::optional<ItemID> item = m_createContainingItem;
    // A card dropped on "+" goes into the new pinboard; otherwise the pinboard is created empty.
    if (item)
        m_model.createPinboard(*item, name, color);
    else
        m_model.createPinboard(name, color);
    resetCreateForm();
    changed();
    reportInlineEditor();
}

void TabStripState::beginRename(const TabChip &chip)
{
    if (!chip.tab.pinboardID())
        return;
    m_renameText = chip.title;
    m_renameTarget = PinboardRef{*chip.tab.pinboardID(), chip.title};
    changed();
    reportInlineEditor();
}

void TabStripState::commitRename()
{
    // exchange clears the target before the model runs, so a chipsChanged reached during
    // renamePinboard finds no rename to dismiss.
    const std::optional<PinboardRef> target = std::exchange(m_renameTarget, std::nullopt);
    const QString trimmed = m_renameText.trimmed();
    // A blank name closes the rename without calling the model, which keeps the old name.
    if (target && !trimmed.isEmpty())
        m_model.renamePinboard(target->id, trimmed);
    changed();
    reportInlineEditor();
}

void TabStripState::dismissRename()
{
    m_renameTarget.reset();
    changed();
    reportInlineEditor();
}

void TabStripState::recolor(const TabChip &chip, const QString &colorHex)
{
    if (chip.tab.pinboardID())
        m_model.recolorPinboard(*chip.tab.pinboardID(), colorHex);
}

bool TabStripState::showsCheckmark(const TabChip &chip, const QString &choiceHex)
{
    // The comparison ignores case, so "#ff3b30" matches "#FF3B30"; a chip without a colour never
    // shows the checkmark.
    return chip.colorHex && chip.colorHex->toLower() == choiceHex.toLower();
}

void TabStripState::beginDelete(const TabChip &chip)
{
    if (!chip.tab.pinboardID())
        return;
    // There is no reportInlineEditor call here: the confirmation is not a text form.
    m_deleteTarget = PinboardRef{*chip.tab.pinboardID(), chip.title};
    changed();
}

void TabStripState::confirmDelete()
{
    const std::optional<PinboardRef> target = m_deleteTarget;
    if (target)
        m_model.deletePinboard(target->id);
    // The target is cleared whether or not a pinboard was deleted, which closes the confirmation
    // either way.
    m_deleteTarget.reset();
    changed();
}

void TabStripState::cancelDelete()
{
    m_deleteTarget.reset();
    changed();
}

QString TabStripState::deleteButtonText(const QString &name)
{
    return tr("Delete \u201C%1\u201D").arg(name);
}

bool TabStripState::carriesCardDragType(const QMimeData &data)
{
    const QStringList &types = cardDragTypes();
    return std::any_of(types.cbegin(), types.cend(), [&](const QString &type) { return data.hasFormat(type); });
}

void TabStripState::setChipTargeted(const PinboardID &pinboard, bool targeted)
{
    // Entering a chip replaces whichever chip was targeted, since only one pinboard is held.
    if (targeted)
        m_targetedPinboard = pinboard;
    else if (m_targetedPinboard == pinboard)
        // A late exit from one chip leaves the chip a drag has entered since.
        m_targetedPinboard.reset();
    else
        return;
    changed();
}

void TabStripState::setAddButtonTargeted(bool targeted)
{
    // Repeated hover events with the same value skip onChanged.
    if (m_addButtonTargeted == targeted)
        return;
    m_addButtonTargeted = targeted;
    changed();
}

TabStripState::DropReading TabStripState::readDrop(const QMimeData &data, const std::optional<ItemID> &draggedItem)
{
    const QString itemType(PasteboardTypeID::clipboardItemID);
    // The identifier type takes precedence over the panel's drag: when it is present, an
    // unreadable identifier still gives an accepted drop with no item, so the drop is taken but
    // nothing happens.
    if (data.hasFormat(itemType)) {
        // The item's own identifier, and nothing else: no fallback to the
        // dragged card when it cannot be read.
        const std::optional<QString> text = decodeUtf8Strict(data.data(itemType));
        // Strict decoding gives nothing for invalid UTF-8, and surrounding whitespace is trimmed
        // before the identifier is parsed.
        return {true, text ? ItemID::fromRawIdentifier(QStringView(*text).trimmed()) : std::nullopt};
    }
    if (draggedItem)
        return {true, draggedItem};
    return {false, std::nullopt};
}

bool TabStripState::dropOnChip(const QMimeData &data, const PinboardID &pinboard)
{
    // The hover is cleared first, so the chip stops drawing as targeted whatever the drop's
    // answer.
    setChipTargeted(pinboard, false);
    return acceptDrop(data, [this, pinboard](const ItemID &item) { m_model.dropItemToPinboard(item, pinboard); });
}

bool TabStripState::dropOnAddButton(const QMimeData &data)
{
    setAddButtonTargeted(false);
    // A card dropped on "+" opens the create form holding that card instead of creating a pinboard
    // at once.
    return acceptDrop(data, [this](const ItemID &item) { beginCreate(item); });
}

bool TabStripState::acceptDrop(const QMimeData &data, std::function<void(const ItemID &)> action)
{
    const DropReading reading = readDrop(data, m_model.currentDraggedItemID());
    if (reading.item) {
        // Never inside the drop's handler; and not at all once the strip is
        // gone.
        QMetaObject::invokeMethod(
            this, [action = std::move(action), item = *reading.item] { action(item); }, Qt::QueuedConnection);
    }
    // A drop can be accepted with no item, and the drag is still told it was accepted.
    return reading.accepted;
}

void TabStripState::resetCreateForm()
{
    // The default colour is restored too, so the next form always starts at the palette's first
    // colour.
    m_showingCreate = false;
    m_createName.clear();
    m_createColor = defaultColor;
    m_createContainingItem.reset();
}

void TabStripState::reportInlineEditor()
{
    if (m_onInlineEditorChanged)
        m_onInlineEditorChanged(m_showingCreate || m_renameTarget.has_value());
}

void TabStripState::changed()
{
    if (onChanged)
        onChanged();
}

} // namespace quorin
