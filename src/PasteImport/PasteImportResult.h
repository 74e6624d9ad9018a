#pragma once

#include <QtGlobal>

namespace quorin {

// The outcome of one import run.
struct PasteImportResult {
    // Distinct history items the run stored that were not in the history
    // when it began.
    qint64 itemsImported = 0;
    // Pinboards the run created (a list that joined an existing pinboard
    // does not count).
    qint64 pinboardsCreated = 0;
    // Items the history failed to store; each failure is logged with its
    // reason. Worth showing to the user whenever it is not zero.
    qint64 itemsFailed = 0;

    friend bool operator==(const PasteImportResult &, const PasteImportResult &) = default;
};

} // namespace quorin
