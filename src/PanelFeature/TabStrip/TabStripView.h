#pragma once

#include "PanelFeature/Model/TabChip.h"
#include "PanelFeature/TabStrip/TabStripState.h"

#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace quorin {

class PanelModel;
class PopoverHost;
class PopoverWindow;

// The row of tabs in the panel's header: a chip for the history and one per
// pinboard, then "+". A click on a chip shows its tab; a pinboard chip's
// menu renames, recolours or deletes the pinboard; "+" makes a pinboard; a
// card dropped on a pinboard chip is filed there, and one dropped on "+"
// goes into the pinboard that the form then makes.
//
// The row neither scrolls nor animates and keeps within its width: a
// pinboard's title is cut past 160 pixels, and when the chips do not fit,
// the pinboard chips' titles are cut to one common width, then chips are
// left out from the end; "+" always shows. A cut title is whole in its
// chip's tooltip. Only the chips
// shown have widgets and are measured, so a reload costs little more with
// thousands of pinboards than with ten.
//
// GUI thread.
class TabStripView final : public QWidget {
    Q_OBJECT

public:
    // The forms and the confirmation open through `popovers`, the panel's
    // one popover place.
    TabStripView(PanelModel &model, std::function<void(bool isEditing)> onInlineEditorChanged, PopoverHost &popovers,
                 QWidget *parent = nullptr);
    ~TabStripView() override;

    TabStripState &state() { return *m_state; }

    class Chip;
    class MoreChip;
    class AddButton;

    // The widgets of the chips shown, in the model's order.
    QList<Chip *> chips() const;
    AddButton *addButton() const { return m_addButton; }
    // "⋯", shown while chips are left out.
    MoreChip *moreChip() const { return m_moreChip; }
    // The chips left out of the row, in order.
    QList<TabChip> leftOutChips() const;
    // The menu of the left-out pinboards, each with its colour dot; choosing
    // one calls `choose` with it. The caller runs it.
    std::unique_ptr<QMenu> leftOutMenu(std::function<void(const TabChip &chip)> choose);
    // The chip of a tab, or null when it is not shown.
    Chip *chip(const PanelTab &tab) const;

    // The menu of a pinboard chip, as the right button or the menu key opens
    // it; null for the history chip. The caller runs it.
    std::unique_ptr<QMenu> menuFor(const TabChip &chip);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A chip's menu closed (the panel gives the keys back to its search).
    void menuClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The panel went: an open chip menu goes with it.
    void hideEvent(QHideEvent *event) override;

private:
    void reload();
    void layOut();
    // The font the chips measure their titles in.
    QFont measuredFont() const;
    void stateChanged();
    void openRename();
    void openCreate();
    void openDeleteConfirmation();
    void showMenu(const TabChip &chip, const QPoint &globalPosition);
    // The left-out pinboards' menu under "⋯": it selects the one chosen, or
    // files the dropped card there when `dropped` is given.
    void showLeftOutMenu(std::shared_ptr<const QMimeData> dropped);
    void popUp(std::unique_ptr<QMenu> menu, const QPoint &globalPosition);

    PanelModel &m_model;
    PopoverHost &m_popovers;
    TabStripState *m_state;
    // Every chip, in the model's order, and the widgets of those shown.
    QList<TabChip> m_values;
    std::vector<Chip *> m_chips;
    MoreChip *m_moreChip;
    AddButton *m_addButton;
    QPointer<QMenu> m_menu;
    // The popovers this strip opened, while they are open.
    QPointer<PopoverWindow> m_renamePopover;
    QPointer<PopoverWindow> m_createPopover;
    QPointer<PopoverWindow> m_deletePopover;
};

// One chip: a capsule with the pinboard's colour dot and the title, drawn in
// its state (selected, or under a drag). A click shows its tab; a pinboard
// chip has the menu and takes drops. Takes no keyboard focus.
class TabStripView::Chip final : public QWidget {
public:
    Chip(TabStripView &strip, TabChip value);

    const TabChip &value() const { return m_value; }
    // New values in place (after a reload).
    void setValue(TabChip value);
    bool isPinboard() const;

    // The title as drawn: whole, or cut with "…" to the row's common width.
    QString shownTitle() const;
    int titleNaturalWidth() const;
    // Three characters and "…" (the whole title when that is no longer).
    int titleMinimumWidth() const;
    // The chip around a title of `titleWidth`.
    int widthFor(int titleWidth) const;
    int chipHeight() const;
    // The title's width, the whole title then its tooltip; nothing for the
    // whole title.
    void setTitleWidth(std::optional<int> width);
    TabStripState::ChipLook look() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TabStripView &m_strip;
    TabChip m_value;
    std::optional<int> m_titleWidth;
    bool m_pressed = false;
};

// "⋯": a chip after the shown ones while others are left out. A click opens
// the menu of the left-out pinboards, which selects one; a card dropped on it
// opens the same menu to choose the pinboard that takes it. Takes no keyboard
// focus.
class TabStripView::MoreChip final : public QWidget {
public:
    explicit MoreChip(TabStripView &strip);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TabStripView &m_strip;
    bool m_pressed = false;
    bool m_targeted = false;
};

// "+": a circle with the symbol; a click opens the new-pinboard form, a card
// dropped on it opens the form holding the card. Takes no keyboard focus.
class TabStripView::AddButton final : public QWidget {
public:
    explicit AddButton(TabStripView &strip);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TabStripView &m_strip;
    bool m_pressed = false;
};

} // namespace quorin
