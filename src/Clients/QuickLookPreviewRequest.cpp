#include "Clients/QuickLookPreviewRequest.h"

#include "Core/Utf8.h"
#include "Domain/PasteboardTypeID.h"

namespace quorin {

std::optional<QUrl> QuickLookPreviewRequest::fileURL(const RawRepresentation &representation)
{
    if (representation.uti != PasteboardTypeID::fileURL)
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8Strict(representation.data);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed);
    if (url.isValid() && url.isLocalFile())
        return url;
    return std::nullopt;
}

QList<RawRepresentation> QuickLookPreviewRequest::previewed(QList<RawRepresentation> representations)
{
    bool named = false;
    representations.removeIf([&named](const RawRepresentation &representation) {
        if (representation.uti != PasteboardTypeID::fileURL)
            return false;
        if (named)
            return true;
        named = fileURL(representation).has_value();
        return false;
    });
    representations.squeeze(); // the room a million files took goes too
    return representations;
}

} // namespace quorin
