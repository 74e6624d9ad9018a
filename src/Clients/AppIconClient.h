#pragma once

#include "Clients/InstalledApplication.h"

#include <QImage>
#include <QList>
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
};

struct AppIconClientKey {
    using Value = AppIconClient;
    static constexpr const char *name = "appIconClient";
    static AppIconClient testValue();
};

} // namespace quorin
