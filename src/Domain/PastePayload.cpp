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
        if (pastePayloadKeeps(representation.uti, plainTextOnly, kind))
            payload.representations.append(representation);
    }
    return payload;
}

bool pastePayloadKeeps(const QString &uti, bool plainTextOnly, std::optional<ContentKind> kind)
{
    if (uti == PasteboardTypeID::thumbnail)
        return false;
    if (plainTextOnly)
        return uti == PasteboardTypeID::plainText || uti == PasteboardTypeID::fileURL;
    return kind != ContentKind::image || PasteboardTypeID::isImage(uti);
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
    QList<RawRepresentation> representations = content.representations;
    bool plainTextOnly = false;
    bool cleaned = false;
    if (cleaningTrackingParameters && content.kind == ContentKind::link) {
        CleanedRepresentations result = cleanedTrackingURLRepresentations(content.representations);
        representations = std::move(result.representations);
        cleaned = result.didClean;
        plainTextOnly = cleaned || removingFormatting;
    } else {
        plainTextOnly = removingFormatting && reducesToPlainText(content.kind);
    }

    // Neither cleaned nor reduced: the payload would hold what the clipboard
    // holds already, and building it for a file list of a million entries
    // takes long.
    if (!cleaned && !plainTextOnly)
        return std::nullopt;
    PasteboardPayload payload = pastePayload(representations, plainTextOnly, content.kind);
    // Uncleaned, the payload keeps a part of what the unchanged one would hold,
    // so holding as many means holding the same: no byte-by-byte comparison of
    // a large capture. Cleaned, it holds a changed text.
    const bool unchanged = !cleaned
                           && payload.representations.size()
                                  == pastePayload(content.representations, false, content.kind).representations.size();
    if (payload.representations.isEmpty() || unchanged)
        return std::nullopt;
    return payload;
}

} // namespace quorin
