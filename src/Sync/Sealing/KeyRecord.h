#pragma once

#include "Sync/Records/SyncRecord.h"
#include "Sync/Sealing/RecordKey.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorin {

// The one record of its own the server keeps in the zone: the salt, the
// Argon2id limits and a check of the key the zone's records are sealed
// under. It is kept in the clear.
struct KeyRecord {
    static const QString name;
    static const QString type;

    ChangeTag tag = 0;
    QByteArray salt;
    QByteArray check;
    PassphraseLimits limits;

    // The server's key record, read. Fails the call when it cannot be.
    static KeyRecord from(const SyncRecord &record);
    // The key record of `key`, to replace the one at `tag` (none: to make it).
    static SyncRecord recordOf(const RecordKey &key, std::optional<ChangeTag> tag);

    bool isKey(const RecordKey &key) const { return key.salt() == salt && key.matchesCheck(check); }
};

} // namespace quorin
