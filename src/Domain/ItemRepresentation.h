#pragma once

#include "Core/ID.h"
#include "Domain/ClipboardItem.h"
#include "Domain/StoredRecord.h"
#include "Domain/TableDescription.h"

#include <QByteArray>
#include <QString>

namespace quorin {

// The fields of `ItemRepresentation` other than its identifier, in declared column order.
struct ItemRepresentationFields {
    ItemRepresentationFields(ID<ClipboardItem> itemID, QString uti, QByteArray data);

    ID<ClipboardItem> itemID;
    QString uti;
    QByteArray data;

    // "itemRepresentations" with its 4 columns in declared order, `id` first.
    static const TableDescription &table();
    void appendColumnValues(QList<DatabaseValue> &values) const;
    static ItemRepresentationFields read(RowDecoder &decoder);

    friend bool operator==(const ItemRepresentationFields &, const ItemRepresentationFields &) = default;
};

size_t qHash(const ItemRepresentationFields &fields, size_t seed = 0);

// One pasteboard representation of an item, a type identifier with its
// bytes; a row of "itemRepresentations".
// Built from its identifier and every field in declared order; `Draft` is
// the same with an optional identifier.
class ItemRepresentation : public StoredRecord<ItemRepresentation, ItemRepresentationFields> {
public:
    using StoredRecord::StoredRecord;
};

} // namespace quorin
