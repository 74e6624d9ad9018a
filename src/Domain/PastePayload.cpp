#include "Domain/PastePayload.h"

#include "Domain/ClassifiedContent.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/TrackingParameters.h"

namespace quorin {

namespace {

// Which kinds automatic plain text reduces.
bool reducesToPlainText(ContentKind kind)
{
    switch (kind) {
    case ContentKind::text:
    case ContentKind::richText:
    case ContentKind::link:
    case ContentKind::color:
        return true;
    case ContentKind::image:
    case ContentKind::file:
        return false;
    }
    return false;
}

} // namespace

PasteboardPayload pastePayload(const QList<RawRepresentation> &representations, bool plainTextOnly,
                               std::optional<ContentKind> kind)
{
    PasteboardPayload payload;
    for (const RawRepresentation &representation : representations) {
        const QString &uti = representation.uti;
        if (uti == PasteboardTypeID::thumbnail)
            continue;
        if (plainTextOnly) {
            if (uti != PasteboardTypeID::plainText && uti != PasteboardTypeID::fileURL)
                continue;
        } else if (kind == ContentKind::image && !PasteboardTypeID::isImage(uti)) {
            continue;
        }
        payload.representations.append(representation);
    }
    return payload;
}

bool shouldUsePlainTextPaste(ContentKind kind, bool explicitlyRequested, bool automaticallyEnabled)
{
    if (explicitlyRequested)
        return true;
    return automaticallyEnabled && reducesToPlainText(kind);
}

std::optional<PasteboardPayload> systemClipboardPayload(const ClassifiedContent &content, bool removingFormatting,
                                                        bool cleaningTrackingParameters)
{
    const PasteboardPayload unchanged = pastePayload(content.representations, false, content.kind);

    QList<RawRepresentation> representations = content.representations;
    bool plainTextOnly = false;
    if (cleaningTrackingParameters && content.kind == ContentKind::link) {
        CleanedRepresentations cleaned = cleanedTrackingURLRepresentations(content.representations);
        representations = std::move(cleaned.representations);
        plainTextOnly = cleaned.didClean || removingFormatting;
    } else {
        plainTextOnly = removingFormatting && reducesToPlainText(content.kind);
    }

    PasteboardPayload payload = pastePayload(representations, plainTextOnly, content.kind);
    if (payload.representations.isEmpty() || payload == unchanged)
        return std::nullopt;
    return payload;
}

} // namespace quorin
