/*
 * Turns an incoming-copy request, plus any link metadata looked up for it, into the texts,
 * colours, symbol name and tooltip the card draws. `look` is a per-kind table that gives the tint,
 * the symbol and the fallback title. `make` fills each field from the request's title, preview and
 * text content. For link fields it prefers the looked-up metadata over the request's own. The view
 * calls `make` once with no looked-up metadata, then again when its lookups finish.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayCard.h"

#include "Core/TrimmedText.h"
#include "Domain/Interpretation/DisplayColor.h"
#include "Domain/UniversalClipboardCardPrimaryAction.h"

namespace quorin {

namespace {

// One kind's presentation. Both strings are literals, turned into QStrings with fromLatin1 in
// make.
struct KindLook {
    QColor tint;
    const char *symbol;
    const char *fallbackTitle;
};

// Every enumerator has its own case. A value outside them falls through the switch and gets the
// text look.
KindLook look(ContentKind kind)
{
    switch (kind) {
    case ContentKind::text:
        return {QColor::fromRgbF(0.10f, 0.46f, 0.92f), "doc.text.fill", "Text copied"};
    case ContentKind::richText:
        return {QColor::fromRgbF(0.36f, 0.32f, 0.86f), "text.alignleft", "Rich text copied"};
    case ContentKind::image:
        return {QColor::fromRgbF(0.06f, 0.58f, 0.38f), "photo.fill", "Image copied"};
    case ContentKind::link:
        return {QColor::fromRgbF(0.00f, 0.55f, 0.70f), "link", "Link copied"};
    case ContentKind::file:
        return {QColor::fromRgbF(0.50f, 0.55f, 0.62f), "doc.fill", "File copied"};
    case ContentKind::color:
        return {QColor::fromRgbF(0.86f, 0.34f, 0.44f), "paintpalette.fill", "Color copied"};
    }
    return look(ContentKind::text);
}

// Whitespace-only counts as blank, so "  \n" is blank and " a " is not.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Only colour items get a swatch. The text content is tried before the preview, and the first one
// that parses wins. A text that fails to parse while the preview parses gives the preview's
// colour. A colour with no alpha is opaque (255).
std::optional<QColor> swatch(const RemoteCopyOverlayRequest &request)
{
    if (request.kind != ContentKind::color)
        return std::nullopt;
    for (const std::optional<QString> &text : {request.textContent, request.preview}) {
        if (!text)
            continue;
        if (const auto color = parseDisplayColor(*text))
            return QColor(color->red, color->green, color->blue, color->alpha.value_or(255));
    }
    return std::nullopt;
}

// The tooltip follows the kind's click action. Kinds whose click does nothing describe the drag
// and throw gestures instead.
QString toolTipFor(ContentKind kind)
{
    switch (universalClipboardCardPrimaryAction(kind)) {
    case UniversalClipboardCardPrimaryAction::openLink:
        return QStringLiteral("Open Link");
    case UniversalClipboardCardPrimaryAction::quickLook:
        return QStringLiteral("Preview");
    case UniversalClipboardCardPrimaryAction::none:
        break;
    }
    return QStringLiteral("Drag to another app or throw sideways to dismiss");
}

} // namespace

RemoteCopyOverlayCard RemoteCopyOverlayCard::make(const RemoteCopyOverlayRequest &request,
                                                  const std::optional<LinkMetadata> &resolvedLinkMetadata)
{
    const KindLook kind = look(request.kind);
    RemoteCopyOverlayCard card;
    // A title of "   " counts as blank, so the card falls back to the kind's title, e.g. "Image
    // copied".
    card.cardTitle = trimmedUnlessBlank(request.title).value_or(QString::fromLatin1(kind.fallbackTitle));
    card.cardDetail = trimmedUnlessBlank(request.preview);
    card.cardURLText = trimmedUnlessBlank(request.textContent);
    // cardURLText is set for any kind whose text is not blank. cardURL is set only when strict
    // parsing accepts that text. The view's link lookups start only for link items that have a
    // cardURL.
    if (card.cardURLText) {
        const QUrl url(*card.cardURLText, QUrl::StrictMode);
        if (url.isValid())
            card.cardURL = url;
    }

    // The first that exists wins, even when it is blank.
    const auto firstOf = [&](std::optional<QString> LinkMetadata::*field) -> std::optional<QString> {
        // The looked-up metadata is checked before the request's own. Within whichever one comes
        // first, a field that is present is taken as it is.
        for (const std::optional<LinkMetadata> &metadata : {resolvedLinkMetadata, request.linkMetadata}) {
            if (metadata && (*metadata).*field)
                return (*metadata).*field;
        }
        return std::nullopt;
    };
    const std::optional<QString> linkTitle = firstOf(&LinkMetadata::title);
    // A blank chosen title falls back to cardTitle, never to the other metadata's title. With a
    // looked-up title of " " and a request title of "Docs", the card shows cardTitle.
    card.cardLinkTitle = linkTitle && !isBlank(*linkTitle) ? *linkTitle : card.cardTitle;
    // The description is trimmed only after it is chosen, so a blank looked-up description hides
    // the request's description too.
    card.cardLinkDescription = trimmedUnlessBlank(firstOf(&LinkMetadata::description));

    card.swatchColor = swatch(request);
    card.kindTint = kind.tint;
    card.symbol = QString::fromLatin1(kind.symbol);
    card.toolTip = toolTipFor(request.kind);
    return card;
}

} // namespace quorin
