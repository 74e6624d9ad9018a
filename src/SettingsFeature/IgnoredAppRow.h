#pragma once

#include <QString>

namespace quorin {

// One ignored application as the Rules pane lists it.
struct IgnoredAppRow {
    QString bundleID;
    // Its display name, or the id when it is not installed.
    QString name;

    const QString &id() const { return bundleID; }
    friend bool operator==(const IgnoredAppRow &, const IgnoredAppRow &) = default;
};

} // namespace quorin
