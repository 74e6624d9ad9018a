/*
 * Converts the zone's key record between its stored SyncRecord form and the KeyRecord fields.
 * from() reads the salt, the key check and the Argon2id limits under fixed value keys, and throws
 * when any of them is missing or malformed. recordOf() writes the same four values from a
 * RecordKey under the fixed type and name, so a record it writes reads back through from().
 */
#include "Sync/Sealing/KeyRecord.h"

#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

namespace {

const QString saltKey = QStringLiteral("salt");
const QString checkKey = QStringLiteral("check");
const QString passesKey = QStringLiteral("passes");
const QString memoryKey = QStringLiteral("memoryBytes");

std::optional<QByteArray> bytesAt(const SyncRecord &record, const QString &key)
{
    const std::optional<SyncValue> value = record.value(key);
    return value ? value->toBytes() : std::nullopt;
}

// A missing value, or one that is not an integer, reads as 0; valid() then rejects it, because
// libsodium's minimum limits are above zero.
qint64 integerAt(const SyncRecord &record, const QString &key)
{
    const std::optional<SyncValue> value = record.value(key);
    return value ? value->toInteger().value_or(0) : 0;
}

} // namespace

const QString KeyRecord::type = QStringLiteral("quorin_encryption");
const QString KeyRecord::name = QStringLiteral("key:quorin_encryption");

KeyRecord KeyRecord::from(const SyncRecord &record)
{
    KeyRecord read;
    read.tag = record.changeTag.value_or(0);
    read.salt = bytesAt(record, saltKey).value_or(QByteArray());
    read.check = bytesAt(record, checkKey).value_or(QByteArray());
    read.limits = {quint64(integerAt(record, passesKey)), quint64(integerAt(record, memoryKey))};
    // The salt must be exactly saltSize bytes and the check must not be empty; any other reading
    // throws instead of returning a partial record.
    if (read.salt.size() != RecordKey::saltSize || read.check.isEmpty() || !read.limits.valid())
        throw RecordStoreError(RecordStoreError::Kind::failed,
                               QStringLiteral("The sync server's encryption record cannot be read. Reset the "
                                              "encryption from a computer that keeps your history."));
    return read;
}

SyncRecord KeyRecord::recordOf(const RecordKey &key, std::optional<ChangeTag> tag)
{
    SyncRecord record;
    record.type = type;
    record.name = name;
    record.changeTag = tag;
    record.values.insert(saltKey, SyncValue::bytes(key.salt()));
    record.values.insert(checkKey, SyncValue::bytes(key.keyCheck()));
    record.values.insert(passesKey, SyncValue::integer(qint64(key.limits().passes)));
    record.values.insert(memoryKey, SyncValue::integer(qint64(key.limits().memoryBytes)));
    return record;
}

} // namespace quorin
