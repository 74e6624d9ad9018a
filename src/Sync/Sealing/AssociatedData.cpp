/*
 * Builds the associated data that ties a sealing to a record or a deletion: a form byte, then
 * fields each preceded by their UTF-8 length.
 */
#include "Sync/Sealing/AssociatedData.h"

namespace quorin::AssociatedData {

namespace {

void appendField(QByteArray &data, const QString &field)
{
    const QByteArray utf8 = field.toUtf8();
    const quint32 size = quint32(utf8.size());
    // Four-byte big-endian length; for example, 300 gives 0, 0, 1, 44, so the boundary between
    // type and name cannot shift.
    for (int shift = 24; shift >= 0; shift -= 8)
        data += char((size >> shift) & 0xff);
    data += utf8;
}

} // namespace

QByteArray ofRecord(const SyncRecord &record)
{
    QByteArray data(1, recordForm);
    appendField(data, record.type);
    appendField(data, record.name);
    // A presence byte separates a missing parent from an empty parent name.
    data += char(record.parentName ? 1 : 0);
    if (record.parentName)
        appendField(data, *record.parentName);
    return data;
}

QByteArray ofFirstFormRecord(const SyncRecord &record)
{
    return record.type.toUtf8() + '\0' + record.name.toUtf8();
}

QByteArray ofDeletion(const RecordID &id)
{
    QByteArray data(1, deletionForm);
    appendField(data, id.type);
    appendField(data, id.name);
    return data;
}

} // namespace quorin::AssociatedData
