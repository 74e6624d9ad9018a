#include "Clients/AppIconClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

AppIconClient AppIconClientKey::testValue()
{
    static const AppIconClient placeholder{
        .icon = placeholderOperation<std::optional<QImage>, const std::optional<QString> &, double, double>(
            "AppIconClient.icon", [] { return std::optional<QImage>(); }),
        .displayName = placeholderOperation<std::optional<QString>, const QString &>(
            "AppIconClient.displayName", [] { return std::optional<QString>(); }),
        .installedApplications = placeholderOperation<QList<InstalledApplication>>(
            "AppIconClient.installedApplications", [] { return QList<InstalledApplication>(); }),
    };
    return placeholder;
}

} // namespace quorin
