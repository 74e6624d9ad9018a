#pragma once

#include "Clients/ServiceError.h"

namespace quorin {

// Why sync could not be switched on. Every case carries a text; message() is
// what the user reads:
// - missingEntitlement: sync is not set up, or its server address is refused
//   (the text of the address check, unchanged);
// - engineConstruction: "Could not start sync. " and the text;
// - startFailure: "Sync could not start. " and the text.
class SyncActivationError : public ServiceError<SyncActivationError> {
public:
    enum class Kind { missingEntitlement, engineConstruction, startFailure };

    static SyncActivationError missingEntitlement(const QString &text) { return {Kind::missingEntitlement, text}; }
    static SyncActivationError engineConstruction(const QString &text) { return {Kind::engineConstruction, text}; }
    static SyncActivationError startFailure(const QString &text) { return {Kind::startFailure, text}; }

    Kind kind() const noexcept { return m_kind; }
    // The carried text.
    const QString &text() const noexcept { return m_text; }

    friend bool operator==(const SyncActivationError &a, const SyncActivationError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text;
    }

private:
    SyncActivationError(Kind kind, const QString &text)
        : ServiceError(userMessage(kind, text))
        , m_kind(kind)
        , m_text(text)
    {}

    static QString userMessage(Kind kind, const QString &text)
    {
        switch (kind) {
        case Kind::missingEntitlement:
            break;
        case Kind::engineConstruction:
            return QStringLiteral("Could not start sync. ") + text;
        case Kind::startFailure:
            return QStringLiteral("Sync could not start. ") + text;
        }
        return text;
    }

    Kind m_kind;
    QString m_text;
};

} // namespace quorin
