/*
 * Builds the MIME data a card carries when dragged out of the panel. CardDragPayload::make picks
 * the item's file, web link, suggested name and representations; imageDragFileURL may write the
 * first PNG or TIFF to a temporary file when there is no file; the injected `dragFormats` maps the
 * representations to X11 targets and text. The URI list is set first, then the item identifier,
 * the text and the remaining targets. cardDragTypes gives the types a drop is matched against.
 */
#include "PanelFeature/Cards/CardDragItemProvider.h"

#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Cards/CardDragPayload.h"

namespace quorin {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

} // namespace

std::unique_ptr<CardDragMimeData> makeCardDragItemProvider(const ClipboardItem &item,
                                                           const QList<ItemRepresentation> &representations,
                                                           const decltype(DragFileClient::temporaryFile) &temporaryFile,
                                                           const decltype(PasteboardClient::dragFormats) &dragFormats)
{
    const CardDragPayload payload = CardDragPayload::make(item, representations);

    // The base object: the file, else the temporary image file, else the
    // web link.
    QList<QUrl> urls;
    if (payload.fileURL)
        urls.append(*payload.fileURL);
    else if (const std::optional<QUrl> image = imageDragFileURL(payload, temporaryFile))
        urls.append(*image);
    // Taken before the web link is appended, so a web link never counts as a file base and never
    // has file URIs merged into it.
    const bool fileBase = !urls.isEmpty();
    if (!fileBase && payload.webURL)
        urls.append(*payload.webURL);

    const PasteboardFormats formats = dragFormats(PasteboardPayload{payload.representations});
    if (fileBase) {
        // The representations' file URIs join the base object's list.
        for (const auto &[format, bytes] : formats.formats) {
            // Only the URI-list target is merged; the other targets are copied unchanged further
            // down.
            if (format != uriList)
                continue;
            for (const QByteArray &line : bytes.split('\n')) {
                const QByteArray trimmed = line.trimmed();
                const QUrl url(QString::fromUtf8(trimmed));
                // Blank lines and '#' comment lines of a URI list are skipped, and a URL already
                // listed is not added again, so a file-URL representation naming the base file
                // appears once.
                if (!trimmed.isEmpty() && !trimmed.startsWith('#') && url.isValid() && !urls.contains(url))
                    urls.append(url);
            }
        }
    }

    auto data = std::make_unique<CardDragMimeData>();
    data->suggestedName = payload.suggestedName;
    // With no file and no web link, no URI list is set here and the URI-list target from
    // `dragFormats`, if any, is copied as is below.
    if (!urls.isEmpty())
        data->setUrls(urls);
    data->setData(QString(PasteboardTypeID::clipboardItemID), item.id().description().toUtf8());
    if (formats.text)
        data->setText(*formats.text);
    for (const auto &[format, bytes] : formats.formats) {
        // Whenever URLs were set, they stand in for the `dragFormats` URI list, which would
        // otherwise overwrite the merged one.
        if (format == uriList && !urls.isEmpty())
            continue;
        // A target already offered keeps its first bytes.
        if (!data->hasFormat(format))
            data->setData(format, bytes);
    }
    return data;
}

const QStringList &cardDragTypes()
{
    // Built once, on the first call. The duplicate "text/plain" and URI-list entries collapse, so
    // each type appears once, at its first position.
    static const QStringList types = [] {
        QStringList list;
        for (const QString &type :
             {QString(PasteboardTypeID::clipboardItemID), QStringLiteral("text/plain;charset=utf-8"),
              QStringLiteral("text/plain"), QStringLiteral("text/plain"), uriList, uriList, QStringLiteral("image/png"),
              QStringLiteral("image/tiff")}) {
            if (!list.contains(type))
                list.append(type);
        }
        return list;
    }();
    return types;
}

} // namespace quorin
