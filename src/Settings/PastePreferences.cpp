/*
 * Snapshots the paste road's preferences: link cleaning counts as on unless its choice is off.
 */
#include "Settings/PastePreferences.h"

namespace quorin {

PastePreferences pastePreferences(const SettingsStore &settings)
{
    return {
        .cleansLinksByDefault = appliesToQuorinPastes(settings.urlCleaningBehavior().get()),
        .playsSounds = settings.soundEffectsEnabled().get(),
    };
}

} // namespace quorin
