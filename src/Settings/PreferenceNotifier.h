#pragma once

#include <QObject>

namespace quorin {

// Announces the changes of one preference. Emitted on the thread that made the
// change; observers connect with a context object and so receive it on their
// own thread, in order.
class PreferenceNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

} // namespace quorin
