#pragma once

#include "Core/ID.h"
#include "Domain/StoredRecord.h"
#include "Domain/TableDescription.h"

#include <QString>

namespace quorin {

// The fields of `Pinboard` other than its identifier, in declared column order.
struct PinboardFields {
    PinboardFields(QString name, QString colorHex, qint64 position);

    QString name;
    QString colorHex;
    qint64 position;

    // "pinboards" with its 4 columns in declared order, `id` first.
    static const TableDescription &table();
    void appendColumnValues(QList<DatabaseValue> &values) const;
    static PinboardFields read(RowDecoder &decoder);

    friend bool operator==(const PinboardFields &, const PinboardFields &) = default;
};

size_t qHash(const PinboardFields &fields, size_t seed = 0);

// A named, coloured, ordered collection of items; a row of "pinboards".
// `colorHex` is "#" and six hexadecimal digits ("#FF3B30").
// Built from its identifier and every field in declared order; `Draft` is
// the same with an optional identifier.
class Pinboard : public StoredRecord<Pinboard, PinboardFields> {
public:
    using StoredRecord::StoredRecord;
};

} // namespace quorin
