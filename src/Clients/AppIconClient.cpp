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
        .sameApplications = placeholderOperation<QSet<QString>, const QSet<QString> &>(
            "AppIconClient.sameApplications", [] { return QSet<QString>(); }),
    };
    return placeholder;
}

IgnoreRules ignoringSameApplications(IgnoreRules rules, const AppIconClient &apps)
{
    if (!rules.ignoredBundleIDs.isEmpty())
        rules.ignoredBundleIDs = apps.sameApplications(rules.ignoredBundleIDs);
    return rules;
}

} // namespace quorin
