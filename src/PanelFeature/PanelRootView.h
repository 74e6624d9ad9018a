#pragma once

#include "Clients/AppIconClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Core/Clock.h"
#include "Domain/ClipboardItem.h"
#include "PanelFeature/ClipCardWrapper.h"
#include "PanelFeature/PanelCardLayout.h"
#include "PanelFeature/PanelExecutors.h"
#include "Settings/QuickPasteModifier.h"

#include <QByteArray>
#include <QMimeData>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;

namespace quorin {

class PanelModel;

class CardImageCache;
class ClipCardView;

// The panel's content: a horizontal strip of cards for the model's visible
// items, each card kept for as long as its item stays visible. The focused
// card is scrolled to, each new showing starts at the first card, an empty
// strip shows the model's empty-state text; a click picks a card and a drag
// takes it out of the panel. No search field, tabs or menus yet. GUI thread.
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

    explicit PanelRootView(Inputs inputs, QWidget *parent = nullptr);
    ~PanelRootView() override;

    const Inputs &inputs() const { return m_inputs; }

    // The text shown over an empty strip, or nothing while cards show.
    std::optional<QString> shownEmptyStateMessage() const;
    // The cards shown, in order.
    QList<ClipCardView *> cards() const;
    // The card at `index` in global coordinates.
    QRect cardGlobalRect(qsizetype index) const;
    // Where cards' drags go; a QDrag from the strip unless replaced (tests).
    void setDragSeam(CardDragSeam seam);

Q_SIGNALS:
    // The strip has painted cards (for measuring how fast the panel shows).
    void cardsPainted();

private:
    class CardStrip;

    void rebuild();
    void refreshCards();
    void showFocus();

    const Inputs m_inputs;
    std::unique_ptr<CardImageCache> m_images;
    std::shared_ptr<ClipCardWrapperContext> m_context;
    QScrollArea *m_scroll = nullptr;
    CardStrip *m_strip = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace quorin
