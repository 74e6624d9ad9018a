/*
 * Gives the settings-window title of each overlay mode; a value outside both cases yields an empty
 * string.
 */
#include "Settings/RemoteCopyOverlayMode.h"

namespace quorin {

QString title(RemoteCopyOverlayMode mode)
{
    switch (mode) {
    case RemoteCopyOverlayMode::always:
        return QStringLiteral("Always");
    case RemoteCopyOverlayMode::whenActive:
        return QStringLiteral("When Active");
    }
    return {};
}

} // namespace quorin
