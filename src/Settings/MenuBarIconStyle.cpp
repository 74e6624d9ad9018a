/*
 * Maps each MenuBarIconStyle case to the title shown in the settings window and to the symbol name
 * used for the tray icon; both switches cover all six cases.
 */
#include "Settings/MenuBarIconStyle.h"

namespace quorin {

QString title(MenuBarIconStyle style)
{
    switch (style) {
    case MenuBarIconStyle::clipboard:
        return QStringLiteral("Clipboard");
    case MenuBarIconStyle::stack:
        return QStringLiteral("Stack");
    case MenuBarIconStyle::paperclip:
        return QStringLiteral("Paperclip");
    case MenuBarIconStyle::bolt:
        return QStringLiteral("Bolt");
    case MenuBarIconStyle::command:
        return QStringLiteral("Command");
    case MenuBarIconStyle::monogram:
        return QStringLiteral("Monogram");
    }
    // Reached only by a value outside the enumeration, such as one cast from an out-of-range
    // integer; the title is then empty.
    return {};
}

QString systemImageName(MenuBarIconStyle style)
{
    switch (style) {
    case MenuBarIconStyle::clipboard:
        return QStringLiteral("doc.on.clipboard.fill");
    case MenuBarIconStyle::stack:
        return QStringLiteral("square.stack.3d.up.fill");
    case MenuBarIconStyle::paperclip:
        return QStringLiteral("paperclip");
    case MenuBarIconStyle::bolt:
        return QStringLiteral("bolt.fill");
    case MenuBarIconStyle::command:
        return QStringLiteral("command");
    case MenuBarIconStyle::monogram:
        return QStringLiteral("q.circle.fill");
    }
    // Likewise an empty symbol name for a value outside the enumeration.
    return {};
}

} // namespace quorin
