/*
 * Turns the version and build macros of Core/Version.h into QStrings.
 */
#include "Core/AppIdentity.h"

#include "Core/Version.h"

namespace quorin::AppIdentity {

QString version()
{
    return QStringLiteral(QUORIN_VERSION);
}

QString build()
{
    return QStringLiteral(QUORIN_BUILD);
}

} // namespace quorin::AppIdentity
