/*
 * Turns a local row into the record to send by laying it over the last known server copy, so
 * columns that did not change keep the server's values and times.
 */
#include "Sync/Records/OutgoingRecordBuilder.h"

#include "Sync/Records/RecordMerge.h"

namespace quorin {

OutgoingRecord buildOutgoingRecord(const SyncTable &table, const QString &name, const LocalRow &row,
                                   const std::optional<SyncRecord> &known, const ColumnTimes &times)
{
    OutgoingRecord outgoing;
    // Starting from the known copy means `changed` stays false unless the parent or some column
    // really differs.
    if (known) {
        outgoing.record = *known;
    } else {
        outgoing.record.type = QString(table.recordType());
        outgoing.record.name = name;
        outgoing.changed = true;
    }
    SyncRecord &record = outgoing.record;

    std::optional<QString> parent;
    if (const auto column = table.parentColumn()) {
        const ColumnValue value = row.value(QString(*column));
        // A parent record name is built only when the parent column holds a value. A NULL parent
        // leaves `parent` empty, which clears parentName.
        if (const auto *key = std::get_if<SyncValue>(&value))
            parent = SyncRecord::recordName(key->toText().value_or(QString()), QString(*table.parentType()));
    }
    if (record.parentName != parent) {
        record.parentName = parent;
        outgoing.changed = true;
    }

    for (const SyncColumn &column : table.columns()) {
        const QString columnName(column.name);
        const ColumnValue value = row.value(columnName);
        const qint64 time = times.of(columnName);
        // If setColumn leaves a column unchanged while the record holds a newer, different value,
        // the column is superseded, and the row will take the server's value.
        if (setColumn(record, columnName, value, time) == SetOutcome::changed)
            outgoing.changed = true;
        else if (holdsNewer(record, columnName, value, time) && recordColumnValue(record, column) != value)
            outgoing.supersededColumns << columnName;
    }
    return outgoing;
}

} // namespace quorin
