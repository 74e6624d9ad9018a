#pragma once

#include "Clients/StoredShortcut.h"
#include "Clients/SummaryModelAvailability.h"
#include "PasteImport/PasteImportResult.h"

#include <QColor>
#include <QString>

#include <optional>

// The texts of the General pane that follow the model.
namespace quorin {

// The summary row for an availability and the stored choice.
struct SummaryRowState {
    QString description;
    QString status; // "On" or "Off"
    QColor color;   // the tile and the status text
    bool toggleOn = false;
    bool toggleEnabled = false;
};
SummaryRowState summaryRowState(SummaryModelAvailability availability, bool summariesEnabled);

// The History card's footer after a retention change; none without one.
std::optional<QString> historyFooterText(std::optional<qint64> lastPrunedCount);
// The line under the import row; none when there is nothing to say.
std::optional<QString> importStatusText(bool isImporting, const std::optional<PasteImportResult> &result);

// The message of the "Quorin icon hidden" alert, naming the shortcut that
// opens the panel as stored.
QString menuBarHiddenAlertText(const std::optional<StoredShortcut> &activatePanel);

} // namespace quorin
