/*
 * Builds the entries of a card's context menu from a CardMenuState snapshot and a set of
 * callbacks. Each entry captures the item by value and reaches the model through a QPointer
 * checked when the entry runs, so choosing an entry after the model is gone does nothing. Optional
 * view callbacks are checked for emptiness before they are called. Sections are added in a fixed
 * order, some only for certain content kinds, an interpretation, or a tab other than history.
 * transformMenu and transformMenuTitle supply the "Paste with Transform" submenu.
 */
#include "PanelFeature/Cards/CardMenu.h"

#include "Core/TrimmedText.h"
#include "Domain/TrackingParameters.h"
#include "PanelFeature/Model/PanelModel.h"

namespace quorin {

namespace {

// A group covers the transforms whose enum values lie between `first` and `last`, both included.
struct TransformGroup {
    QString title;
    TextTransform first;
    TextTransform last;
};

const QList<TransformGroup> &transformGroups()
{
    static const QList<TransformGroup> groups{
        {QStringLiteral("Case"), TextTransform::uppercase, TextTransform::kebabCase},
        {QStringLiteral("Whitespace"), TextTransform::trimmed, TextTransform::stripTrailingNewline},
        {QStringLiteral("Encoding"), TextTransform::base64Encode, TextTransform::urlDecode},
        {QStringLiteral("JSON"), TextTransform::jsonPretty, TextTransform::jsonMinify},
        {QStringLiteral("Hash"), TextTransform::md5, TextTransform::sha256},
        {QStringLiteral("Color"), TextTransform::colorToHex, TextTransform::colorToHSL},
    };
    return groups;
}

// These kinds get both the transform submenu and, when they have text, "Edit Snippet…".
bool offersTransforms(ContentKind kind)
{
    return kind == ContentKind::text || kind == ContentKind::richText || kind == ContentKind::link
           || kind == ContentKind::color;
}

// Runs `operation` on the model while it exists.
template<typename Operation>
std::function<void()> onModel(const QPointer<PanelModel> &model, Operation operation)
{
    return [model, operation] {
        // The model is checked each time the entry runs, not when the menu is built.
        if (model)
            operation(*model);
    };
}

} // namespace

CardMenuState CardMenuState::of(const PanelModel &model, const ClipboardItem &item)
{
    // Read once, when the menu opens; the entries do not see later changes to the model.
    return CardMenuState{
        .item = item,
        .interpretation = model.interpretation(item.id()),
        .imageOptions = model.imageConversionOptions(),
        .cleansTrackingParametersByDefault = model.cleansTrackingParametersByDefault(),
        .pinboards = model.pinboards(),
        .selectedTab = model.selectedTab(),
    };
}

QString transformMenuTitle(TextTransform transform)
{
    switch (transform) {
    case TextTransform::uppercase:
        return QStringLiteral("Uppercase");
    case TextTransform::lowercase:
        return QStringLiteral("Lowercase");
    case TextTransform::titlecase:
        return QStringLiteral("Title Case");
    case TextTransform::camelCase:
        return QStringLiteral("camelCase");
    case TextTransform::snakeCase:
        return QStringLiteral("snake_case");
    case TextTransform::kebabCase:
        return QStringLiteral("kebab-case");
    case TextTransform::trimmed:
        return QStringLiteral("Trim");
    case TextTransform::collapseWhitespace:
        return QStringLiteral("Collapse Whitespace");
    case TextTransform::stripTrailingNewline:
        return QStringLiteral("Strip Trailing Newline");
    case TextTransform::base64Encode:
        return QStringLiteral("Base64 Encode");
    case TextTransform::base64Decode:
        return QStringLiteral("Base64 Decode");
    case TextTransform::urlEncode:
        return QStringLiteral("URL Encode");
    case TextTransform::urlDecode:
        return QStringLiteral("URL Decode");
    case TextTransform::jsonPretty:
        return QStringLiteral("Pretty");
    case TextTransform::jsonMinify:
        return QStringLiteral("Minify");
    case TextTransform::md5:
        return QStringLiteral("MD5");
    case TextTransform::sha1:
        return QStringLiteral("SHA-1");
    case TextTransform::sha256:
        return QStringLiteral("SHA-256");
    case TextTransform::colorToHex:
        return QStringLiteral("\u2192 Hex");
    case TextTransform::colorToRGB:
        return QStringLiteral("\u2192 RGB");
    case TextTransform::colorToHSL:
        return QStringLiteral("\u2192 HSL");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

QList<MenuEntry> transformMenu(ContentKind kind, const std::function<void(TextTransform)> &choose)
{
    QList<MenuEntry> groups;
    for (const TransformGroup &group : transformGroups()) {
        // The "Color" group is recognised by its first transform and is offered only for colour
        // items.
        if (group.first == TextTransform::colorToHex && kind != ContentKind::color)
            continue;
        QList<MenuEntry> entries;
        for (const TextTransform transform : allTextTransforms) {
            // Entries follow the order of allTextTransforms, filtered by the group's numeric
            // range, so a group's members must sit between its first and last in the enum.
            if (int(transform) < int(group.first) || int(transform) > int(group.last))
                continue;
            entries << MenuEntry::item(transformMenuTitle(transform), [choose, transform] { choose(transform); });
        }
        groups << MenuEntry::menu(group.title, std::move(entries));
    }
    return groups;
}

QString optimizedImageTitle(const ImageConversionOptions &options)
{
    return QStringLiteral("Copy Optimized Image (%1, %2)").arg(title(options.format), title(options.size));
}

QList<MenuEntry> cardMenu(const CardMenuState &state, const CardMenuActions &actions)
{
    const ClipboardItem &item = state.item;
    const QPointer<PanelModel> model = actions.model;
    // Raises or lowers the inline-editor flag through the optional view callback.
    const auto inlineEditor = [actions](bool open) {
        if (actions.onInlineEditorChanged)
            actions.onInlineEditorChanged(open);
    };
    // Turns an optional view callback into an entry action that passes the item, or does nothing
    // when the callback is empty.
    const auto callback = [item](const std::function<void(const ClipboardItem &)> &function) {
        return [function, item] {
            if (function)
                function(item);
        };
    };
    QList<MenuEntry> menu;

    // Paste and copy.
    if (state.interpretation) {
        // With an interpretation, the menu starts with its details, then pastes and copies of the
        // original and of each actionable value.
        menu << MenuEntry::item(QStringLiteral("Show Conversion Details\u2026"),
                                callback(actions.onShowInterpretationDetails));
        menu << MenuEntry::separator();
        menu << MenuEntry::item(QStringLiteral("Paste Original"),
                                onModel(model, [item](PanelModel &m) { m.select(item); }));
        menu << MenuEntry::item(QStringLiteral("Copy Original"),
                                onModel(model, [item](PanelModel &m) { m.copyOriginal(item); }));
        const QList<InterpretationValue> values = state.interpretation->actionableValues();
        // The conversion submenus are left out when no value is actionable.
        if (!values.isEmpty()) {
            QList<MenuEntry> paste;
            QList<MenuEntry> copy;
            // By position: two values of the same label stay two entries.
            for (const InterpretationValue &value : values) {
                paste << MenuEntry::item(value.label, onModel(model, [item, value](PanelModel &m) {
                                             m.pasteInterpretationValue(value, item);
                                         }));
                copy << MenuEntry::item(value.label, onModel(model, [item, value](PanelModel &m) {
                                            m.copyInterpretationValue(value, item);
                                        }));
            }
            menu << MenuEntry::menu(QStringLiteral("Paste Conversion"), std::move(paste));
            menu << MenuEntry::menu(QStringLiteral("Copy Conversion"), std::move(copy));
        }
    } else {
        menu << MenuEntry::item(QStringLiteral("Paste"), onModel(model, [item](PanelModel &m) { m.select(item); }));
        // Without an interpretation, only images get "Copy Original".
        if (item.kind == ContentKind::image)
            menu << MenuEntry::item(QStringLiteral("Copy Original"),
                                    onModel(model, [item](PanelModel &m) { m.copyOriginal(item); }));
    }

    // Images.
    if (item.kind == ContentKind::image) {
        menu << MenuEntry::separator();
        menu << MenuEntry::item(optimizedImageTitle(state.imageOptions), [model, item, inlineEditor] {
            // The flag is raised before the model call, even when the model is gone.
            inlineEditor(true);
            if (model)
                model->copyOptimizedImage(item);
        });
        menu << MenuEntry::item(QStringLiteral("Copy Image As\u2026"), [model, item, inlineEditor] {
            inlineEditor(true);
            if (model)
                model->presentImageConversion(item);
        });
    }

    menu << MenuEntry::item(QStringLiteral("Paste Original as Plain Text"),
                            onModel(model, [item](PanelModel &m) { m.selectPlainText(item); }));

    // Offered only for links whose text cleanTrackingParameters gives a result for; the entry
    // offers whichever form the default setting does not paste.
    if (item.kind == ContentKind::link && item.textContent && cleanTrackingParameters(*item.textContent)) {
        if (state.cleansTrackingParametersByDefault)
            menu << MenuEntry::item(QStringLiteral("Paste Original URL"), onModel(model, [item](PanelModel &m) {
                                        m.selectURL(item, URLCleaningMode::preserveOriginal);
                                    }));
        else
            menu << MenuEntry::item(QStringLiteral("Paste Clean URL"), onModel(model, [item](PanelModel &m) {
                                        m.selectURL(item, URLCleaningMode::clean);
                                    }));
    }

    const bool transforms = offersTransforms(item.kind);
    if (transforms)
        menu << MenuEntry::menu(QStringLiteral("Paste with Transform"),
                                transformMenu(item.kind, [model, item](TextTransform transform) {
                                    if (model)
                                        model->selectTransformed(item, transform);
                                }));

    // Snippets.
    // A name of nothing but spaces is no name.
    const bool named = trimmedUnlessBlank(item.name).has_value();
    menu << MenuEntry::separator();
    // The title depends on whether a non-blank name already exists.
    menu << MenuEntry::item(named ? QStringLiteral("Rename Snippet\u2026") : QStringLiteral("Name Snippet\u2026"),
                            [actions, item, inlineEditor] {
                                if (actions.prepareNaming)
                                    actions.prepareNaming(item);
                                inlineEditor(true);
                            });
    // "Edit Snippet…" needs both a transformable kind and text content.
    if (transforms && item.textContent)
        menu << MenuEntry::item(QStringLiteral("Edit Snippet\u2026"), callback(actions.onEditSnippet));
    menu << MenuEntry::item(QStringLiteral("Preview"), callback(actions.onQuickLook));
    if (named)
        menu << MenuEntry::item(QStringLiteral("Clear Snippet Name"),
                                onModel(model, [item](PanelModel &m) { m.renameItem(item, QString()); }));

    // Pinboards.
    menu << MenuEntry::separator();
    QList<MenuEntry> pinboards;
    // With no pinboards, a disabled placeholder keeps the submenu from being empty.
    if (state.pinboards.isEmpty()) {
        MenuEntry none = MenuEntry::item(QStringLiteral("No Existing Pinboards"), {});
        none.enabled = false;
        pinboards << none;
    }
    for (const Pinboard &pinboard : state.pinboards)
        pinboards << MenuEntry::item(
            pinboard.name, onModel(model, [item, id = pinboard.id()](PanelModel &m) { m.addToPinboard(item, id); }));
    pinboards << MenuEntry::separator();
    pinboards << MenuEntry::item(QStringLiteral("New Pinboard\u2026"), [actions, item, inlineEditor] {
        if (actions.prepareNewPinboard)
            actions.prepareNewPinboard(item);
        inlineEditor(true);
    });
    menu << MenuEntry::menu(QStringLiteral("Add to Pinboard"), std::move(pinboards));
    // Only a pinboard tab offers removal; the history tab has nothing to remove from.
    if (!state.selectedTab.isHistory())
        menu << MenuEntry::item(QStringLiteral("Remove from Pinboard"),
                                onModel(model, [item](PanelModel &m) { m.removeFromPinboard(item); }));

    // Deletion, at once.
    menu << MenuEntry::separator();
    MenuEntry remove =
        MenuEntry::item(QStringLiteral("Delete"), onModel(model, [item](PanelModel &m) { m.deleteItem(item); }));
    // Marked destructive so the menu can show it apart; the model deletes without asking again.
    remove.destructive = true;
    menu << remove;
    return menu;
}

} // namespace quorin
