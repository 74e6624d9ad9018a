#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/Interpretation/Interpretation.h"
#include "Domain/Pinboard.h"
#include "Domain/TextTransform.h"
#include "Menus/MenuEntry.h"
#include "PanelFeature/Model/PanelTab.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

class PanelModel;

// What a card's context menu shows, read from the model when it opens.
struct CardMenuState {
    ClipboardItem item;
    std::optional<Interpretation> interpretation;
    ImageConversionOptions imageOptions;
    bool cleansTrackingParametersByDefault = false;
    QList<Pinboard> pinboards;
    PanelTab selectedTab = PanelTab::history();

    static CardMenuState of(const PanelModel &model, const ClipboardItem &item);
};

// What the entries call: the model's operations and the root view's.
struct CardMenuActions {
    QPointer<PanelModel> model;
    std::function<void(const ClipboardItem &item)> onShowInterpretationDetails;
    std::function<void(const ClipboardItem &item)> onEditSnippet;
    std::function<void(const ClipboardItem &item)> onQuickLook;
    std::function<void(bool open)> onInlineEditorChanged;
    // Fill in the form's fields and set its target; the menu raises the
    // inline-editor flag afterwards.
    std::function<void(const ClipboardItem &item)> prepareNaming;
    std::function<void(const ClipboardItem &item)> prepareNewPinboard;
};

// The context menu of a card: paste and copy (of the item or a conversion of
// it), the image conversions, the plain-text and link variants, the text
// transforms, the snippet entries, the pinboards and deletion, in that order.
QList<MenuEntry> cardMenu(const CardMenuState &state, const CardMenuActions &actions);

// The "Paste with Transform" submenu's groups: "Case", "Whitespace",
// "Encoding", "JSON", "Hash", and "Color" for colour items; each entry
// passes its transform to `choose`.
QList<MenuEntry> transformMenu(ContentKind kind, const std::function<void(TextTransform)> &choose);

// A transform's entry title ("Uppercase", "→ Hex", ...).
QString transformMenuTitle(TextTransform transform);

// "Copy Optimized Image (PNG, Small)".
QString optimizedImageTitle(const ImageConversionOptions &options);

} // namespace quorin
