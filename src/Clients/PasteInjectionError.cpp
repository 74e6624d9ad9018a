#include "Clients/PasteInjectionError.h"

namespace quorin {

namespace {

QString describe(PasteInjectionError::Kind kind)
{
    switch (kind) {
    case PasteInjectionError::Kind::notTrusted:
        return QStringLiteral("notTrusted");
    case PasteInjectionError::Kind::secureInputActive:
        return QStringLiteral("secureInputActive");
    case PasteInjectionError::Kind::eventCreationFailed:
        return QStringLiteral("eventCreationFailed");
    case PasteInjectionError::Kind::focusMoved:
        return QStringLiteral("focusMoved");
    }
    return {};
}

} // namespace

PasteInjectionError::PasteInjectionError(Kind kind) : ServiceError(describe(kind)), m_kind(kind)
{}

} // namespace quorin
