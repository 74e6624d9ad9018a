#pragma once

#include "Core/ID.h"
#include "Domain/ContentKind.h"
#include "Domain/StoredRecord.h"
#include "Domain/TableDescription.h"

#include <QDateTime>
#include <QString>

namespace quorin {

// The fields of `ClipboardItem` other than its identifier, in declared column order.
struct ClipboardItemFields {
    ClipboardItemFields(QString contentHash, ContentKind kind, std::optional<QString> title,
                        std::optional<QString> name, std::optional<QString> summary, std::optional<QString> linkTitle,
                        std::optional<QString> linkDescription, std::optional<QString> linkImageURL,
                        std::optional<QString> linkSiteName, std::optional<QString> preview,
                        std::optional<QString> textContent, qint64 characterCount, qint64 byteSize,
                        std::optional<QString> sourceBundleID, QDateTime firstCopiedAt, QDateTime lastCopiedAt,
                        qint64 copyCount);

    QString contentHash;
    ContentKind kind;
    std::optional<QString> title;
    std::optional<QString> name;
    std::optional<QString> summary;
    std::optional<QString> linkTitle;
    std::optional<QString> linkDescription;
    std::optional<QString> linkImageURL;
    std::optional<QString> linkSiteName;
    std::optional<QString> preview;
    std::optional<QString> textContent;
    qint64 characterCount;
    qint64 byteSize;
    std::optional<QString> sourceBundleID;
    QDateTime firstCopiedAt;
    QDateTime lastCopiedAt;
    qint64 copyCount;

    // "clipboardItems" with its 18 columns in declared order, `id` first.
    static const TableDescription &table();
    void appendColumnValues(QList<DatabaseValue> &values) const;
    static ClipboardItemFields read(RowDecoder &decoder);

    friend bool operator==(const ClipboardItemFields &, const ClipboardItemFields &) = default;
};

size_t qHash(const ClipboardItemFields &fields, size_t seed = 0);

// One history entry; a row of "clipboardItems".
// Built from its identifier and every field in declared order; `Draft` is
// the same with an optional identifier.
class ClipboardItem : public StoredRecord<ClipboardItem, ClipboardItemFields> {
public:
    using StoredRecord::StoredRecord;
};

} // namespace quorin
