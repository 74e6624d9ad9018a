/*
 * Ends an exchange session's writes and store calls with a cancelled error once a stop is
 * requested.
 */
#include "Sync/Exchange/ExchangeSession.h"

#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

void ExchangeSession::checkStop() const
{
    // An unset stop check is skipped rather than called.
    if (m_stopRequested && m_stopRequested())
        throw RecordStoreError(RecordStoreError::Kind::cancelled, QStringLiteral("Sync was stopped."));
}

} // namespace quorin
