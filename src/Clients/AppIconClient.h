#pragma once

#include "Clients/InstalledApplication.h"
#include "Domain/IgnoreRules.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// Icons and names of installed applications, by application id.
struct AppIconClient {
    // The application's icon drawn for `pointSize` at `scale` pixels per
    // point; nothing when there is no icon (or no id: an item without a
    // recorded source). GUI thread.
    std::function<std::optional<QImage>(const std::optional<QString> &bundleID, double pointSize, double scale)> icon;
    // The name the application is shown under; nothing when it is not
    // installed. GUI thread.
    std::function<std::optional<QString>(const QString &bundleID)> displayName;
    // The applications a user can start: those the desktop lists, without
    // hidden ones and those it keeps out of menus, one per id, in no
    // particular order. GUI thread.
    std::function<QList<InstalledApplication>()> installedApplications;
    // The ids given, with those under which the same application is also
    // installed (a second entry of its program, such as one that opens its
    // settings). GUI thread.
    std::function<QSet<QString>(const QSet<QString> &bundleIDs)> sameApplications;
};

// `rules` holding for every id an ignored application is installed under.
IgnoreRules ignoringSameApplications(IgnoreRules rules, const AppIconClient &apps);

struct AppIconClientKey {
    using Value = AppIconClient;
    static constexpr const char *name = "appIconClient";
    static AppIconClient testValue();
};

} // namespace quorin
