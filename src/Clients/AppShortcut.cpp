#include "Clients/AppShortcut.h"

namespace quorin {

QString rawKey(AppShortcut shortcut)
{
    switch (shortcut) {
    case AppShortcut::activatePanel:
        return QStringLiteral("activatePanel");
    case AppShortcut::nextPinboard:
        return QStringLiteral("nextPinboard");
    case AppShortcut::previousPinboard:
        return QStringLiteral("previousPinboard");
    }
    return {};
}

} // namespace quorin
