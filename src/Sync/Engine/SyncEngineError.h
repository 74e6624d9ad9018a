#pragma once

#include "Clients/ServiceError.h"

namespace quorin {

// Why the sync engine's start or synchronisation failed. Its text is the
// record store's, fit to show the user: never a password, a value or copied
// content. It keeps its type across a QFuture.
class SyncEngineError : public ServiceError<SyncEngineError> {
public:
    enum class Kind {
        refused,     // the server answered no (authentication, role, database, TLS, schema)
        unreachable, // no answer
        stopped,     // stop() ended it
        metadata,    // the metadata database cannot be opened
        failed,      // anything else
    };

    SyncEngineError(Kind kind, const QString &message) : ServiceError(message), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace quorin
