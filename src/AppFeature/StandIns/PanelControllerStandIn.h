#pragma once

#include <functional>

namespace quorin {

// Stands in for the floating panel until the panel module arrives; start-up
// wires it as it will wire the panel controller. Showing does not open any
// window yet, but still asks the clipboard monitor for an immediate poll
// through onWillShow, as every show of the panel does.
class PanelControllerStandIn {
public:
    // Run at every show (start-up: an immediate poll of the clipboard).
    std::function<void()> onWillShow = [] {};
    // Run when the user asks how to allow pasting (start-up: onboarding).
    std::function<void()> onNeedsAccessibility = [] {};
    // Run on Ctrl+, in the panel (start-up: the settings window).
    std::function<void()> onOpenSettings = [] {};

    void show() { onWillShow(); }
    void hide(bool animated) { (void)animated; }
    // Shows the panel, or hides it when it is visible (it never is yet).
    void toggle() { show(); }
};

} // namespace quorin
