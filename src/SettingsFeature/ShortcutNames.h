#pragma once

#include <QString>

namespace quorin {

// The names under which the three global shortcuts are stored and recorded.
struct ShortcutNames {
    QString activatePanel;
    QString nextPinboard;
    QString previousPinboard;
};

} // namespace quorin
