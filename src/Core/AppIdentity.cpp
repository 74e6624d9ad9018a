#include "Core/AppIdentity.h"

#include "Core/Version.h"

namespace quorin::AppIdentity {

QString version()
{
    return QStringLiteral(QUORIN_VERSION);
}

} // namespace quorin::AppIdentity
