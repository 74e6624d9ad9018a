#pragma once

namespace quorin {

// Stands in for the onboarding window until the settings module arrives:
// nothing to show yet.
class OnboardingWindowControllerStandIn {
public:
    void show() {}
    void showIfNeeded() {}
};

} // namespace quorin
