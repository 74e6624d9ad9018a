#pragma once

#include "Sync/Records/SyncRecord.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorin {

// The position of a fetch in a zone's changes: "<epoch>:<last tag>". Callers
// keep it as opaque text; the stores read it back.
struct ChangeToken {
    QUuid epoch;
    ChangeTag lastTag = 0;

    QString text() const;
    // None for text that is not a token.
    static std::optional<ChangeToken> parse(QStringView text);

    // Where a fetch from `token` (empty: the start) begins in a zone of
    // `epoch`: after its last tag, or at the start for another epoch. Throws
    // RecordStoreError for text that is not a token.
    static ChangeTag startAfter(const QString &token, const QUuid &epoch);
};

} // namespace quorin
