/*
 * Provides LaunchAtLoginClient's test value, built once as a static and copied out on each call.
 */
#include "Clients/LaunchAtLoginClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

LaunchAtLoginClient LaunchAtLoginClientKey::testValue()
{
    // status always falls back to disabled and openLoginItemsSettings does nothing. setEnabled
    // throws, so code under test goes down the same path a real LaunchAtLoginError would take.
    static const LaunchAtLoginClient placeholder{
        .status = placeholderOperation<LaunchAtLoginStatus>("LaunchAtLoginClient.status",
                                                            [] { return LaunchAtLoginStatus::disabled; }),
        .setEnabled = placeholderOperation<void, bool>(
            "LaunchAtLoginClient.setEnabled",
            [] { throw LaunchAtLoginError::serviceFailed(QStringLiteral("unimplemented")); }),
        .openLoginItemsSettings = placeholderOperation<void>("LaunchAtLoginClient.openLoginItemsSettings", [] {}),
    };
    return placeholder;
}

} // namespace quorin
