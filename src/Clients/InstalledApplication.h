#pragma once

#include <QString>

#include <optional>

namespace quorin {

// One application the desktop offers to start.
struct InstalledApplication {
    // The application id (a desktop-entry id, "org.kde.kate").
    QString bundleID;
    // Its name in the user's language; nothing when it has none.
    std::optional<QString> name;

    friend bool operator==(const InstalledApplication &, const InstalledApplication &) = default;
};

} // namespace quorin
