#include "PanelFeature/Controller/PanelDesktop.h"

#include <QCursor>
#include <QGuiApplication>

namespace quorin {

PanelDesktop PanelDesktop::live()
{
    return PanelDesktop{
        .screens = [] { return ScreenLayout::current(); },
        // Asks the window system: right also while a drag holds the pointer.
        .pointer = [] { return QPointF(QCursor::pos()); },
        .keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); },
    };
}

} // namespace quorin
