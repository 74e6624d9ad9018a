#pragma once

#include <QObject>

namespace quorin {

// Stands in for the onboarding window until the settings module arrives:
// nothing to show yet.
class OnboardingWindowControllerStandIn : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void show() {}
    void showIfNeeded() {}
};

} // namespace quorin
