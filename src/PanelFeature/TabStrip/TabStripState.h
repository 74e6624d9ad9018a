#pragma once

#include "Core/ID.h"
#include "Domain/ClipboardItem.h"
#include "Domain/Pinboard.h"
#include "PanelFeature/Model/TabChip.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;

namespace quorin {

class PanelModel;

// What the tab strip remembers while it is shown, and every change the
// user makes through it: the new-pinboard form of "+", the rename and the
// delete of a pinboard from its chip's menu, the hover of a drag, and what a
// drop on a chip or on "+" does. The widgets draw this state and call it;
// every change of the pinboards goes through the model.
//
// It tells `onInlineEditorChanged` whether one of its text forms is open
// (the new-pinboard form, or a rename) after each event that opens or
// closes one; the delete confirmation tells nothing. `onChanged` runs after
// every change of the state, for the widgets to follow.
//
// GUI thread.
class TabStripState : public QObject {
    Q_OBJECT

public:
    using ItemID = ID<ClipboardItem>;
    using PinboardID = ID<Pinboard>;

    // The pinboard of a rename or delete, with the chip's title when the
    // command was chosen.
    struct PinboardRef {
        PinboardID id;
        QString name;

        friend bool operator==(const PinboardRef &, const PinboardRef &) = default;
        friend size_t qHash(const PinboardRef &ref, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, ref.id, ref.name);
        }
    };

    // How a drop is answered: refused, or accepted, with the item to act on
    // when there is one.
    struct DropReading {
        bool accepted = false;
        std::optional<ItemID> item;

        friend bool operator==(const DropReading &, const DropReading &) = default;
    };

    // How a chip is drawn: white at these opacities, the outline this wide.
    struct ChipLook {
        qreal backgroundOpacity;
        qreal borderOpacity;
        qreal borderWidth;

        friend bool operator==(const ChipLook &, const ChipLook &) = default;
    };

    TabStripState(PanelModel &model, std::function<void(bool isEditing)> onInlineEditorChanged,
                  QObject *parent = nullptr);

    PanelModel &model() const { return m_model; }

    // --- The view state -------------------------------------------------

    bool showingCreate() const { return m_showingCreate; }
    const QString &createName() const { return m_createName; }
    const QString &createColor() const { return m_createColor; }
    const std::optional<ItemID> &createContainingItem() const { return m_createContainingItem; }
    const std::optional<PinboardRef> &renameTarget() const { return m_renameTarget; }
    const QString &renameText() const { return m_renameText; }
    const std::optional<PinboardRef> &deleteTarget() const { return m_deleteTarget; }
    const std::optional<PinboardID> &targetedPinboard() const { return m_targetedPinboard; }
    bool addButtonTargeted() const { return m_addButtonTargeted; }

    // The forms' fields, as typed or chosen.
    void setCreateName(const QString &name);
    void setCreateColor(const QString &colorHex);
    void setRenameText(const QString &text);

    // --- Chips ------------------------------------------------------------

    // A click on a chip: its tab, also when it is already selected.
    void select(const TabChip &chip);
    // The chips changed: a rename whose chip went away is dismissed.
    void chipsChanged(const QList<TabChip> &chips);
    // Whether a drag hovers over the chip (pinboard chips only).
    bool isTargeted(const TabChip &chip) const;
    static ChipLook chipLook(bool targeted, bool selected);

    // --- New pinboard -----------------------------------------------------

    // Opens the form empty, holding `containing` when a card was dropped on
    // "+".
    void beginCreate(const std::optional<ItemID> &containing);
    void dismissCreate();
    // Creates the pinboard (a blank name becomes "Pinboard"), with the held
    // item when there is one, and closes the form.
    void commitCreate();

    // --- The chip's menu --------------------------------------------------

    // "Rename": the chip's title in the field.
    void beginRename(const TabChip &chip);
    // Saves a name that is not blank once trimmed; closes the popover.
    void commitRename();
    void dismissRename();
    // A colour of "Change Color".
    void recolor(const TabChip &chip, const QString &colorHex);
    // Whether "Change Color" marks the choice for the chip's colour.
    static bool showsCheckmark(const TabChip &chip, const QString &choiceHex);
    // "Delete": opens the confirmation.
    void beginDelete(const TabChip &chip);
    void confirmDelete();
    void cancelDelete();
    // The confirmation's destructive button, "Delete “Name”".
    static QString deleteButtonText(const QString &name);

    // --- Drags ------------------------------------------------------------

    // Whether the data carries one of the types a card drag is recognised
    // by; only such drags hover and drop.
    static bool carriesCardDragType(const QMimeData &data);
    void setChipTargeted(const PinboardID &pinboard, bool targeted);
    void setAddButtonTargeted(bool targeted);
    // How the strip answers a drop: data under the item identifier's type is
    // accepted and read (an unreadable identifier gives no item); without
    // it, the card being dragged from the panel, else the drop is refused.
    static DropReading readDrop(const QMimeData &data, const std::optional<ItemID> &draggedItem);
    // A drop on a chip or on "+": the hover ends, and the answer; the action
    // runs later from the event loop, while this state still exists.
    bool dropOnChip(const QMimeData &data, const PinboardID &pinboard);
    bool dropOnAddButton(const QMimeData &data);

    // Runs after every change of the state.
    std::function<void()> onChanged;

private:
    bool acceptDrop(const QMimeData &data, std::function<void(const ItemID &)> action);
    void resetCreateForm();
    void reportInlineEditor();
    void changed();

    PanelModel &m_model;
    const std::function<void(bool)> m_onInlineEditorChanged;

    bool m_showingCreate = false;
    QString m_createName;
    QString m_createColor;
    std::optional<ItemID> m_createContainingItem;
    std::optional<PinboardRef> m_renameTarget;
    QString m_renameText;
    std::optional<PinboardRef> m_deleteTarget;
    std::optional<PinboardID> m_targetedPinboard;
    bool m_addButtonTargeted = false;
};

} // namespace quorin
