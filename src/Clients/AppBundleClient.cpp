#include "Clients/AppBundleClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

AppBundleClient AppBundleClientKey::testValue()
{
    static const AppBundleClient placeholder{
        .bundleURL =
            placeholderOperation<QUrl>("AppBundleClient.bundleURL",
                                       [] { return QUrl::fromLocalFile(QStringLiteral("/Applications/Quorin.app")); }),
        .showInFinder = placeholderOperation<void>("AppBundleClient.showInFinder", [] {}),
    };
    return placeholder;
}

} // namespace quorin
