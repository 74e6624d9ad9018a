#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// Where formatting is removed from copied text.
enum class PlainTextBehavior { clipboardAndQuorin, quorinOnly, off };

template<>
struct OptionCases<PlainTextBehavior> {
    static constexpr std::array rawValues{"clipboardAndQuorin", "quorinOnly", "off"};
};

QString title(PlainTextBehavior behavior);
// The text the settings window shows with the choice.
QString explanation(PlainTextBehavior behavior);
// Picks from the panel (and an incoming copy pasted at once) go out as plain
// text.
bool appliesToQuorinPastes(PlainTextBehavior behavior);
// After a capture is stored, the system clipboard is rewritten as plain text
// while the history keeps the original.
bool rewritesSystemClipboard(PlainTextBehavior behavior);

} // namespace quorin
