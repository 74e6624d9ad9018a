#pragma once

#include "Settings/PasteMode.h"
#include "Settings/PlainTextModifier.h"
#include "Settings/QuickPasteModifier.h"
#include "Settings/SettingsStore.h"

namespace quorin {

// What the panel reads of the preferences for its picks: whether they go out
// as plain text, whether they are pasted or only copied, whether a link loses
// its tracking parameters unless the pick says otherwise, and the modifiers
// of the quick picks and of a plain-text pick. Read afresh at each use.
struct PanelPreferences {
    bool alwaysPlainText = false;
    PasteMode pasteMode = PasteMode::directPaste;
    bool cleansLinksByDefault = false;
    QuickPasteModifier quickPasteModifier = QuickPasteModifier::command;
    PlainTextModifier plainTextModifier = PlainTextModifier::shift;

    friend bool operator==(const PanelPreferences &, const PanelPreferences &) = default;
};

// The panel's preferences now, from `settings`.
PanelPreferences panelPreferences(const SettingsStore &settings);

} // namespace quorin
