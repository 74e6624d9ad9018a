#pragma once

#include "Clients/AppIconClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Core/Clock.h"
#include "Domain/ClipboardItem.h"
#include "Menus/MenuEntry.h"
#include "PanelFeature/Cards/PanelCardLayout.h"
#include "PanelFeature/Model/PanelExecutors.h"
#include "PanelFeature/Strip/ClipCardWrapper.h"
#include "Settings/QuickPasteModifier.h"

#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;

namespace quorin {

class CardImageCache;
class CardStripView;
class ClipCardView;
class PanelHeader;
class PanelModel;
class PopoverHost;
class SearchField;
class TabStripView;

// The whole content of the floating panel: a header with the tab strip, the
// search field and the model's capture notice, a separator, and the strip of cards (or the empty-state
// text) over a dark tint. Each card pastes on a click, leaves the panel by a
// drag and opens its context menu on a right-click; three small forms open
// beside a card (naming a snippet, a new pinboard, converting an image).
// Everything shown is read from the model, every change goes through one of
// its operations or the panel's callbacks; the view keeps only the forms'
// state and the search field's focus. GUI thread.
class PanelRootView final : public QWidget {
    Q_OBJECT

public:
    using ItemID = ID<ClipboardItem>;

    // What the panel hands its views: the model, the card size, the loaders
    // of pictures, and the callbacks through which the views reach the panel.
    struct Inputs {
        PanelModel *model = nullptr;
        PanelCardLayout cardLayout = PanelCardLayout::standard;
        decltype(AppIconClient::icon) appIcon;
        decltype(FaviconClient::favicon) favicon;
        decltype(LinkMetadataClient::image) linkImage;
        // The item's stored thumbnail.
        std::function<std::optional<QByteArray>(const ItemID &item)> thumbnail;
        // What a card dragged out of the panel carries.
        std::function<std::unique_ptr<QMimeData>(const ClipboardItem &item)> dragProvider;
        std::function<void(const ItemID &item)> onDragStarted;
        std::function<void(const ClipboardItem &item)> onQuickLook;
        std::function<void(const ClipboardItem &item)> onShowInterpretationDetails;
        std::function<void(const ClipboardItem &item)> onEditSnippet;
        // Whether one of the views' text editors is open.
        std::function<void(bool open)> onInlineEditorChanged;
        // The ages' clock, the quick-paste modifier (read at each paint),
        // where the loads of pictures run and where they are decoded.
        std::shared_ptr<Clock> clock;
        std::function<QuickPasteModifier()> quickPasteModifier;
        PanelExecutors::Executor network;
        PanelExecutors::Executor decoding;
    };

    // The forms' state: which card each form is open on, and what it holds.
    struct FormState {
        std::optional<ItemID> namingTarget;
        QString namingText;
        std::optional<ItemID> newPinboardTarget;
        QString newPinboardName;
        QString newPinboardColor;
    };

    explicit PanelRootView(Inputs inputs, QWidget *parent = nullptr);
    ~PanelRootView() override;

    const Inputs &inputs() const { return m_inputs; }
    const FormState &formState() const { return m_forms; }

    SearchField *searchField() const { return m_search; }
    TabStripView *tabStrip() const { return m_tabStrip; }
    PanelHeader *header() const { return m_header; }
    CardStripView *strip() const { return m_strip; }
    PopoverHost &popovers() const { return *m_popovers; }

    // The text shown over an empty strip, or nothing while cards show.
    std::optional<QString> shownEmptyStateMessage() const;
    // The cards that exist now (those near the visible part), in order.
    QList<ClipCardView *> cards() const;
    // The card at `index` in global coordinates (whether it exists or not).
    QRect cardGlobalRect(qsizetype index) const;
    // Where cards' drags go; a QDrag from the strip unless replaced (tests).
    void setDragSeam(CardDragSeam seam);

    // The context menu of `item`'s card as the model gives it now.
    QList<MenuEntry> cardMenu(const ClipboardItem &item);
    // Opens that menu at `globalPosition`.
    QMenu *openCardMenu(const ClipboardItem &item, QPoint globalPosition);
    // Opens the focused card's menu over its card (brought into view); null
    // without a focused card.
    QMenu *openFocusedCardMenu();

    // Gives the keyboard focus to the search field, so that typing searches;
    // nothing while a popup of the panel (a menu, a popover) has the keys.
    void focusSearch();

Q_SIGNALS:
    // The strip has painted cards (for measuring how fast the panel shows).
    void cardsPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Form { naming, newPinboard, imageConversion };

    void showItems();
    void showEmptyState();
    void followFocus();
    void reopened();
    void refreshCard(const ItemID &item);

    // The popovers follow their targets.
    void syncPopover();
    std::optional<std::pair<Form, ItemID>> wantedPopover() const;
    void openPopover(Form form, const ItemID &target);
    QRect anchorFor(const ItemID &item) const;
    std::optional<ClipboardItem> visibleItem(const ItemID &item) const;
    void setNamingTarget(std::optional<ItemID> target);
    void setNewPinboardTarget(std::optional<ItemID> target);
    void inlineEditorChanged(bool open);

    void saveName(const ClipboardItem &item, const QString &name);
    void createPinboard(const ItemID &item);
    void dismissNaming();
    void dismissNewPinboard();
    void dismissImageConversion();

    const Inputs m_inputs;
    FormState m_forms;
    std::unique_ptr<CardImageCache> m_images;
    std::shared_ptr<ClipCardWrapperContext> m_context;
    PanelHeader *m_header = nullptr;
    SearchField *m_search = nullptr;
    TabStripView *m_tabStrip = nullptr;
    CardStripView *m_strip = nullptr;
    QLabel *m_empty = nullptr;
    PopoverHost *m_popovers = nullptr;
    QPointer<QMenu> m_menu;
    // The popover open now, by its form and card.
    std::optional<std::pair<Form, ItemID>> m_openPopover;
    bool m_syncQueued = false;
    bool m_shown = false;
};

} // namespace quorin
