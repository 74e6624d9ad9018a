/*
 * Gives URL-cleaning choices their titles and yes/no answers by reusing the plain-text behaviour's
 * functions, while keeping explanation texts of its own. The reuse casts one enum to the other, so
 * a compile-time check requires both to have identical raw texts in identical order.
 */
#include "Settings/URLCleaningBehavior.h"

#include "Settings/PlainTextBehavior.h"

#include <string_view>

namespace quorin {

// Titles and derived properties are those of the plain-text behaviour.
namespace {

constexpr bool sameCases()
{
    // Compares the raw texts position by position. An equal count and equal text at every index
    // mean the cases line up, so index 1 is quorinOnly in both.
    const auto &ours = OptionCases<URLCleaningBehavior>::rawValues;
    const auto &theirs = OptionCases<PlainTextBehavior>::rawValues;
    if (ours.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // string_view compares the characters; comparing the char pointers would compare
        // addresses.
        if (std::string_view(ours[i]) != std::string_view(theirs[i]))
            return false;
    }
    return true;
}

PlainTextBehavior sameCase(URLCleaningBehavior behavior)
{
    // Checked here, so renaming or reordering the cases of either enum stops the build instead of
    // mapping a choice to the wrong plain-text case.
    static_assert(sameCases());
    // The cast keeps the underlying number, so each choice lands on the plain-text case at the
    // same position.
    return static_cast<PlainTextBehavior>(behavior);
}

} // namespace

QString title(URLCleaningBehavior behavior)
{
    return title(sameCase(behavior));
}

bool appliesToQuorinPastes(URLCleaningBehavior behavior)
{
    return appliesToQuorinPastes(sameCase(behavior));
}

bool rewritesSystemClipboard(URLCleaningBehavior behavior)
{
    return rewritesSystemClipboard(sameCase(behavior));
}

QString explanation(URLCleaningBehavior behavior)
{
    switch (behavior) {
    case URLCleaningBehavior::clipboardAndQuorin:
        return QStringLiteral("Quorin keeps the original URL in history, then removes known tracking parameters from "
                              "the system clipboard. URLs selected from Quorin are cleaned too. Cleaned URLs are "
                              "written as plain text so rich formatting cannot restore the tracked link; useful query "
                              "parameters are preserved.");
    case URLCleaningBehavior::quorinOnly:
        return QStringLiteral("The system clipboard keeps URLs exactly as copied. URLs selected from Quorin have known "
                              "tracking parameters removed and are written as plain text, while history retains the "
                              "original. Choose Paste Original URL for a one-off exception.");
    case URLCleaningBehavior::off:
        return QStringLiteral("URLs are preserved on the system clipboard and when selecting from Quorin. Choose "
                              "Paste Clean URL from a card menu when you want to clean one URL.");
    }
    // Reached only for a value outside the three cases; the explanation is then empty.
    return {};
}

} // namespace quorin
