/*
 * Snapshots the panel's preferences from a settings store: the plain-text and link-cleaning
 * choices count as on unless set to off, and the rest are copied.
 */
#include "Settings/PanelPreferences.h"

namespace quorin {

PanelPreferences panelPreferences(const SettingsStore &settings)
{
    return {
        .alwaysPlainText = appliesToQuorinPastes(settings.plainTextBehavior().get()),
        .pasteMode = settings.pasteMode(),
        .cleansLinksByDefault = appliesToQuorinPastes(settings.urlCleaningBehavior().get()),
        .quickPasteModifier = settings.quickPasteModifier().get(),
        .plainTextModifier = settings.plainTextModifier().get(),
    };
}

} // namespace quorin
