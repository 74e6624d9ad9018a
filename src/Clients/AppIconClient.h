#pragma once

#include <QImage>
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
};

struct AppIconClientKey {
    using Value = AppIconClient;
    static constexpr const char *name = "appIconClient";
    static AppIconClient testValue();
};

} // namespace quorin
