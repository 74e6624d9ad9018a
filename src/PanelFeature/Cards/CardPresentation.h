#pragma once

#include "Domain/ClipboardItem.h"
#include "Settings/QuickPasteModifier.h"

#include <QString>

#include <optional>

namespace quorin {

// Everything a card shows of one item at one place in the strip: labels,
// accent, badge, texts and what the content area draws. A plain value,
// computed afresh whenever a card needs it. GUI thread.
struct CardPresentation {
    QString kindLabel;
    // "#" and six hexadecimal digits.
    QString accentHex;
    // The quick-paste shortcut of the first nine cards ("Ctrl+1").
    std::optional<QString> quickPasteBadge;
    // "1 character", "1250 characters".
    std::optional<QString> characterCountText;
    std::optional<QString> snippetName;
    std::optional<QString> summaryText;
    QString bodyText;
    // The link fields, for links only.
    std::optional<QString> host;
    std::optional<QString> linkTitle;
    std::optional<QString> linkDescription;
    // As stored, not parsed.
    std::optional<QString> linkImageURL;
    std::optional<QString> linkSiteName;
    bool showsThumbnail = false;
    bool showsColorSwatch = false;

    // The badge names the key that quick paste listens for.
    CardPresentation(const ClipboardItem &item, qsizetype index,
                     QuickPasteModifier modifier = QuickPasteModifier::command);

    friend bool operator==(const CardPresentation &, const CardPresentation &) = default;
};

// A colour item's text as "#" and six upper-case hexadecimal digits: "#RGB",
// "#RRGGBB" and "#RRGGBBAA" (alpha dropped), "rgb(r, g, b)" and
// "rgba(r, g, b, ...)" with decimal channels from 0 to 255. Nothing for any
// other text.
std::optional<QString> parseColorString(const QString &text);

// The badge of the card at `index` (0 to 8 have one): "Ctrl+1" to "Ctrl+9".
std::optional<QString> quickPasteBadge(qsizetype index, QuickPasteModifier modifier);

} // namespace quorin
