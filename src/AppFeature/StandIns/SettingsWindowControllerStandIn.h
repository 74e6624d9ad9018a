#pragma once

#include <QObject>

namespace quorin {

// Stands in for the settings window until the settings module arrives: the
// tray menu keeps its "Settings…" entry, which shows nothing yet.
class SettingsWindowControllerStandIn : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void show() {}
};

} // namespace quorin
