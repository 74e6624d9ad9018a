#pragma once

#include "Settings/SettingsStore.h"

namespace quorin {

// What the paste road reads of the preferences: whether a link is pasted
// without tracking parameters unless the pick says otherwise, and whether a
// paste or a copy plays its sound. Read afresh at each paste.
struct PastePreferences {
    bool cleansLinksByDefault = false;
    bool playsSounds = false;

    friend bool operator==(const PastePreferences &, const PastePreferences &) = default;
};

// The paste road's preferences now, from `settings`.
PastePreferences pastePreferences(const SettingsStore &settings);

} // namespace quorin
