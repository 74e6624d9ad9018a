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
    // Without a text: a file list's text, made with the list (null: made
    // when a reader asks for it).
    QByteArray listText;

    friend bool operator==(const PasteboardFormats &, const PasteboardFormats &) = default;
};

} // namespace quorin
