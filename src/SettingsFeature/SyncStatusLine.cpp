/*
 * Turns the sync service's state and mirrored activity into the status line's symbol, text, colour
 * and retry flag, and maps each colour case to an actual colour. Only the failed case offers
 * Retry.
 */
#include "SettingsFeature/SyncStatusLine.h"

#include "SettingsFeature/SettingsBranding.h"

#include <QPalette>

namespace quorin {

SyncStatusLine SyncStatusLine::of(const SyncState &state, bool isSending, bool isFetching,
                                  const std::optional<QString> &lastFailure)
{
    // Every case except active returns here; active falls through to the activity checks below.
    switch (state.kind()) {
    case SyncState::Case::off:
        return {QStringLiteral("icloud.slash"), QStringLiteral("Sync is off."), Color::secondary, false};
    case SyncState::Case::starting:
        return {std::nullopt, QStringLiteral("Starting sync…"), Color::secondary, false};
    case SyncState::Case::active:
        break;
    case SyncState::Case::failed:
        return {QStringLiteral("exclamationmark.icloud"), state.message(), Color::red, true};
    }
    const QString symbol = QStringLiteral("checkmark.icloud");
    if (isSending)
        return {symbol, QStringLiteral("Syncing with the server — sending changes…"), Color::teal, false};
    if (isFetching)
        return {symbol, QStringLiteral("Syncing with the server — fetching changes…"), Color::teal, false};
    // This is reached only when the engine is neither sending nor fetching, so an exchange under
    // way hides an earlier failure: sending with a failure on record still shows the teal sending
    // line.
    if (lastFailure)
        return {QStringLiteral("exclamationmark.icloud"),
                QStringLiteral("Sync is retrying — the last attempt failed: ") + *lastFailure, Color::warning, false};
    return {symbol, QStringLiteral("Syncing with the server."), Color::teal, false};
}

QColor SyncStatusLine::colorOf(Color color, const QPalette &palette)
{
    switch (color) {
    case Color::secondary:
        break;
    case Color::teal:
        return Brand::teal();
    case Color::warning:
        return Accent::orange();
    case Color::red:
        return Accent::red();
    }
    // Secondary is the one case taken from the palette, so it follows the current theme; the other
    // cases come from Brand and Accent.
    return palette.color(QPalette::PlaceholderText);
}

} // namespace quorin
