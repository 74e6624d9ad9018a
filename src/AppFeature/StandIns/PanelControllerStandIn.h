#pragma once

#include <QObject>

namespace quorin {

// Stands in for the floating panel until the panel module arrives; start-up
// connects it as it will connect the panel controller. Showing does not open
// any window yet, but still announces willShow, on which start-up asks the
// clipboard monitor for an immediate poll, as every show of the panel does.
class PanelControllerStandIn : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void show() { Q_EMIT willShow(); }
    void hide(bool animated) { (void)animated; }
    // Shows the panel, or hides it when it is visible (it never is yet).
    void toggle() { show(); }

Q_SIGNALS:
    // At every show (start-up: an immediate poll of the clipboard).
    void willShow();
    // When the user asks how to allow pasting (start-up: onboarding).
    void needsAccessibility();
    // On Ctrl+, in the panel (start-up: the settings window).
    void openSettings();
};

} // namespace quorin
