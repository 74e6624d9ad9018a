#pragma once

#include <QString>

#include <optional>

namespace quorin {

// The text trimmed of white space and line breaks at both ends; nothing
// when there is no text or nothing is left.
inline std::optional<QString> trimmedUnlessBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace quorin
