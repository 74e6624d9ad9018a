/*
 * Turns settings-model state into the strings and row states the General pane shows: the summaries
 * row, the History footer after a retention change, the import status line, and the alert shown
 * when the tray icon is hidden. Each function takes plain values and returns text, or an optional
 * that is empty when nothing should show, so callers can rerun them whenever the model signals a
 * change.
 */
#include "SettingsFeature/GeneralPaneTexts.h"

#include "Clients/CarbonKeys.h"
#include "SettingsFeature/SettingsBranding.h"

namespace quorin {

namespace {

// Adds a trailing s unless the count is exactly 1: (1, "item") gives "1 item", while 0 and 3 give
// "0 items" and "3 items".
QString counted(qint64 count, const QString &noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

SummaryRowState summaryRowState(SummaryModelAvailability availability, bool summariesEnabled)
{
    // The toggle can only be on while the model is available, so a stored choice of on still reads
    // Off, with a disabled toggle, when the model cannot run.
    const bool available = availability == SummaryModelAvailability::available;
    SummaryRowState state;
    state.toggleOn = available && summariesEnabled;
    state.toggleEnabled = available;
    state.status = state.toggleOn ? QStringLiteral("On") : QStringLiteral("Off");
    // The colour follows the case: green when on, gray when off by choice, orange when the model
    // cannot run here, and blue while it is still getting ready.
    switch (availability) {
    case SummaryModelAvailability::available:
        state.description = summariesEnabled ? QStringLiteral("On - summaries run locally with an on-device model.")
                                             : QStringLiteral("Off - enable to summarize copied text locally.");
        state.color = summariesEnabled ? Accent::green() : Accent::gray();
        break;
    case SummaryModelAvailability::appleIntelligenceNotEnabled:
        state.description = QStringLiteral("Off - the on-device model is switched off in the system settings.");
        state.color = Accent::orange();
        break;
    case SummaryModelAvailability::deviceNotEligible:
        state.description = QStringLiteral("Off - no on-device model is available on this computer.");
        state.color = Accent::orange();
        break;
    case SummaryModelAvailability::modelNotReady:
        state.description = QStringLiteral("Off - the on-device model is still downloading.");
        state.color = Accent::blue();
        break;
    }
    return state;
}

std::optional<QString> historyFooterText(std::optional<qint64> lastPrunedCount)
{
    // No count means no retention change has happened yet, so there is no footer.
    if (!lastPrunedCount)
        return std::nullopt;
    if (*lastPrunedCount == 0)
        return QStringLiteral("Nothing older than the new limit.");
    return QStringLiteral("Removed %1 past the new limit.").arg(counted(*lastPrunedCount, QStringLiteral("item")));
}

std::optional<QString> importStatusText(bool isImporting, const std::optional<PasteImportResult> &result)
{
    // An import in progress takes priority over any earlier result.
    if (isImporting)
        return QStringLiteral("Importing from Paste…");
    if (!result)
        return std::nullopt;
    // All three counts at zero read as nothing new rather than "Imported 0 items, 0 pinboards."
    if (result->itemsImported == 0 && result->pinboardsCreated == 0 && result->itemsFailed == 0)
        return QStringLiteral("Nothing new to import from Paste.");
    // For 3 imported, 1 pinboard and 2 failed, this gives "Imported 3 items, 1 pinboard. 2 items
    // could not be stored."; the failure sentence is added only when something failed.
    QString text = QStringLiteral("Imported %1, %2.")
                       .arg(counted(result->itemsImported, QStringLiteral("item")),
                            counted(result->pinboardsCreated, QStringLiteral("pinboard")));
    if (result->itemsFailed > 0)
        text += QStringLiteral(" %1 could not be stored.").arg(counted(result->itemsFailed, QStringLiteral("item")));
    return text;
}

QString menuBarHiddenAlertText(const std::optional<StoredShortcut> &activatePanel)
{
    // Without a stored shortcut, nothing else opens the panel, so the text says how to get it
    // back.
    if (!activatePanel)
        return QStringLiteral(
            "No shortcut opens Quorin now. Record one under Shortcuts, or switch the tray icon back on.");
    return QStringLiteral("You can still open Quorin with %1. To reach Settings again, press Ctrl+, in the panel.")
        .arg(CarbonKeys::displayText(*activatePanel));
}

} // namespace quorin
