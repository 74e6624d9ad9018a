#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/ContentKind.h"
#include "Domain/RawRepresentation.h"
#include "Domain/ValueHash.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorin {

// What the preview window shows for a history item.
struct QuickLookPreviewRequest {
    ID<ClipboardItem> itemID;
    ContentKind kind = ContentKind::text;
    std::optional<QString> title;
    // The item's snippet name.
    std::optional<QString> name;
    std::optional<QString> textContent;
    // The stored representations, in their stored order.
    QList<RawRepresentation> representations;

    // The local file a "public.file-url" representation names: its bytes,
    // as UTF-8 and trimmed, a file URL. The file's existence is not tested.
    static std::optional<QUrl> fileURL(const RawRepresentation &representation);
    // `representations` without what a preview never reads: the file URLs
    // after the first that names a file (a file list may hold millions).
    static QList<RawRepresentation> previewed(QList<RawRepresentation> representations);

    friend bool operator==(const QuickLookPreviewRequest &, const QuickLookPreviewRequest &) = default;
};

inline size_t qHash(const QuickLookPreviewRequest &request, size_t seed = 0)
{
    return hashFields(seed, request.itemID, request.kind, request.title, request.name, request.textContent,
                      request.representations);
}

} // namespace quorin
