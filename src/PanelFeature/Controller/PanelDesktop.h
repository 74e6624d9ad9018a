#pragma once

#include "ScreenGeometry/ScreenLayout.h"

#include <QPointF>

#include <functional>

namespace quorin {

// What the panel reads of the desktop at the moment it needs it: the
// screens, where the pointer is, and which modifier keys are held (the
// keyboard's state now, not an event's). The live value asks Qt; tests lay
// out their own. GUI thread.
struct PanelDesktop {
    std::function<ScreenLayout()> screens;
    std::function<QPointF()> pointer;
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;

    static PanelDesktop live();
};

} // namespace quorin
