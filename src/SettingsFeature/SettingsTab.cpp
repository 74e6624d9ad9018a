/*
 * Maps each settings tab to the title and the symbol name that the tab bar shows for it.
 */
#include "SettingsFeature/SettingsTab.h"

namespace quorin {

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::shortcuts:
        return QStringLiteral("Shortcuts");
    case SettingsTab::rules:
        return QStringLiteral("Rules");
    case SettingsTab::sync:
        return QStringLiteral("Sync");
    }
    // Reached only for a value outside the four enum cases, and it gives an empty string.
    return {};
}

QString symbolName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape.fill");
    case SettingsTab::shortcuts:
        return QStringLiteral("keyboard.fill");
    case SettingsTab::rules:
        return QStringLiteral("hand.raised.fill");
    case SettingsTab::sync:
        return QStringLiteral("arrow.triangle.2.circlepath.icloud.fill");
    }
    // The same fallback as title(): an empty name for a value outside the enum.
    return {};
}

} // namespace quorin
