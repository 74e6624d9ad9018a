#pragma once

#include "Clients/RemoteCopyOverlayRequest.h"
#include "Domain/LinkMetadata.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorin {

// What the incoming-copy card shows for a request, once the link lookups
// have given what they found: one pure function, so that every text and
// colour can be checked without a window.
struct RemoteCopyOverlayCard {
    // The line above the title.
    static constexpr const char *heading = "Copies from Other Devices";

    // The title trimmed, else the kind's fallback ("Text copied", ...).
    QString cardTitle;
    // The preview trimmed, when not blank.
    std::optional<QString> cardDetail;
    // The text trimmed, when not blank: a link's address.
    std::optional<QString> cardURLText;
    std::optional<QUrl> cardURL;
    // The looked-up title, else the request's metadata title, as stored;
    // cardTitle when neither exists or the chosen one is blank.
    QString cardLinkTitle;
    // The looked-up description, else the request's, trimmed; nothing when
    // blank.
    std::optional<QString> cardLinkDescription;
    // A colour item's colour, from its text, else from its preview.
    std::optional<QColor> swatchColor;
    QColor kindTint;
    // The kind's symbol name (SymbolIcons).
    QString symbol;
    // The card's tooltip, by its click action.
    QString toolTip;

    static RemoteCopyOverlayCard make(const RemoteCopyOverlayRequest &request,
                                      const std::optional<LinkMetadata> &resolvedLinkMetadata);
};

} // namespace quorin
