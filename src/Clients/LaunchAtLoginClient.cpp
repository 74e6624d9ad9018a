#include "Clients/LaunchAtLoginClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

LaunchAtLoginClient LaunchAtLoginClientKey::testValue()
{
    static const LaunchAtLoginClient placeholder{
        placeholderOperation<LaunchAtLoginStatus>("LaunchAtLoginClient.status",
                                                  [] { return LaunchAtLoginStatus::disabled; }),
        placeholderOperation<void, bool>(
            "LaunchAtLoginClient.setEnabled",
            [] { throw LaunchAtLoginError::serviceFailed(QStringLiteral("unimplemented")); }),
        placeholderOperation<void>("LaunchAtLoginClient.openLoginItemsSettings", [] {}),
    };
    return placeholder;
}

} // namespace quorin
