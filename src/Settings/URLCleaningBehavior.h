#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// Where known tracking parameters are removed from copied web addresses. Same
// cases, titles and derived properties as PlainTextBehavior; its own
// explanations.
enum class URLCleaningBehavior { clipboardAndQuorin, quorinOnly, off };

template<>
struct OptionCases<URLCleaningBehavior> {
    static constexpr std::array rawValues{"clipboardAndQuorin", "quorinOnly", "off"};
};

QString title(URLCleaningBehavior behavior);
QString explanation(URLCleaningBehavior behavior);
// Addresses picked from the panel are cleaned by default.
bool appliesToQuorinPastes(URLCleaningBehavior behavior);
// After a capture is stored, the system clipboard is rewritten with the
// cleaned address while the history keeps the original.
bool rewritesSystemClipboard(URLCleaningBehavior behavior);

} // namespace quorin
