/*
 * CardItem holds every ClipboardItem field with a default, so a test sets only what it needs
 * through designated initializers. It turns into a ClipboardItem through make() or by implicit
 * conversion. representation() attaches a blob of data to an item under a new ID.
 */
#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"

#include <QDateTime>

namespace quorin::testing {

// An item to draw or drag, with every field a test may set.
struct CardItem {
    ContentKind kind = ContentKind::text;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> summary = std::nullopt;
    std::optional<QString> linkTitle = std::nullopt;
    std::optional<QString> linkDescription = std::nullopt;
    std::optional<QString> linkImageURL = std::nullopt;
    std::optional<QString> linkSiteName = std::nullopt;
    std::optional<QString> preview = std::nullopt;
    std::optional<QString> textContent = std::nullopt;
    qint64 characterCount = 0;
    std::optional<QString> sourceBundleID = std::nullopt;
    // This one value is passed to make() as both of the item's time arguments.
    QDateTime lastCopiedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ID<ClipboardItem> id = ID<ClipboardItem>();

    ClipboardItem make() const
    {
        // The hash is built from the ID, so items with different IDs get different hashes.
        return ClipboardItem(id, QStringLiteral("hash-") + id.description(), kind, title, name, summary, linkTitle,
                             linkDescription, linkImageURL, linkSiteName, preview, textContent, characterCount,
                             qint64(0), sourceBundleID, lastCopiedAt, lastCopiedAt, qint64(1));
    }
    // The conversion is implicit, so a CardItem can be passed wherever a ClipboardItem is
    // expected, as in CardMenuState's table rows.
    operator ClipboardItem() const { return make(); }
};

inline ItemRepresentation representation(const ClipboardItem &item, const QString &uti, const QByteArray &data)
{
    return ItemRepresentation(ID<ItemRepresentation>(), item.id(), uti, data);
}

} // namespace quorin::testing
