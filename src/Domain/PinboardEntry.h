#pragma once

#include "Core/ID.h"
#include "Domain/ClipboardItem.h"
#include "Domain/Pinboard.h"
#include "Domain/StoredRecord.h"
#include "Domain/TableDescription.h"

namespace quorin {

// The fields of `PinboardEntry` other than its identifier, in declared column order.
struct PinboardEntryFields {
    PinboardEntryFields(ID<Pinboard> pinboardID, ID<ClipboardItem> itemID, qint64 position);

    ID<Pinboard> pinboardID;
    ID<ClipboardItem> itemID;
    qint64 position;

    // "pinboardEntries" with its 4 columns in declared order, `id` first.
    static const TableDescription &table();
    void appendColumnValues(QList<DatabaseValue> &values) const;
    static PinboardEntryFields read(RowDecoder &decoder);

    friend bool operator==(const PinboardEntryFields &, const PinboardEntryFields &) = default;
};

size_t qHash(const PinboardEntryFields &fields, size_t seed = 0);

// One item's place on one pinboard; a row of "pinboardEntries".
// Built from its identifier and every field in declared order; `Draft` is
// the same with an optional identifier.
class PinboardEntry : public StoredRecord<PinboardEntry, PinboardEntryFields> {
public:
    using StoredRecord::StoredRecord;
};

} // namespace quorin
