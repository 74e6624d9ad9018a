#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorin {

// What a payload is offered as on the X display: its text, for the
// display's own text targets, and the other formats with their bytes, in
// order.
struct PasteboardFormats {
    std::optional<QString> text;
    QList<std::pair<QString, QByteArray>> formats;

    friend bool operator==(const PasteboardFormats &, const PasteboardFormats &) = default;
};

} // namespace quorin
