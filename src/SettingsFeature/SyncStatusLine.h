#pragma once

#include "SettingsFeature/SyncState.h"

#include <QString>

#include <optional>

class QColor;
class QPalette;

namespace quorin {

// What the Sync pane's status line shows for the service's state and
// activity.
struct SyncStatusLine {
    enum class Color { secondary, teal, warning, red };

    // The symbol's name; none while starting, where a busy indicator stands.
    std::optional<QString> symbol;
    QString text;
    Color color = Color::secondary;
    // "Retry" under the line: only after a failed activation.
    bool retry = false;

    friend bool operator==(const SyncStatusLine &, const SyncStatusLine &) = default;

    // While active, first match wins: sending, fetching, the last exchange
    // attempt failed (the engine keeps retrying), idle.
    static SyncStatusLine of(const SyncState &state, bool isSending, bool isFetching,
                             const std::optional<QString> &lastFailure);

    static QColor colorOf(Color color, const QPalette &palette);
};

} // namespace quorin
