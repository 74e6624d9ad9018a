#pragma once

#include <QDebug>
#include <QString>

#include <optional>

namespace quorin {

// A global shortcut in its stored form: the Carbon virtual key code of the
// main key and the Carbon modifier mask. Quorin keeps shortcuts in this form so
// that stored preferences keep one meaning everywhere; the X11 layer turns it
// into keysyms and modifier masks through the tables of CarbonKeys.
struct StoredShortcut {
    int carbonKeyCode = 0;
    int carbonModifiers = 0;

    bool operator==(const StoredShortcut &) const = default;

    // Compact JSON: {"carbonKeyCode":9,"carbonModifiers":4608}.
    QString toJson() const;
    // Nothing unless `text` is a JSON object with both integer members.
    static std::optional<StoredShortcut> fromJson(const QString &text);
};

// For test output and issue reports: the JSON text.
QDebug operator<<(QDebug debug, const StoredShortcut &shortcut);

} // namespace quorin
