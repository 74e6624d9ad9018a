/*
 * Maps each plain-text behaviour to the title and explanation the settings window shows, and to
 * the two yes/no answers the rest of the code asks of it.
 */
#include "Settings/PlainTextBehavior.h"

namespace quorin {

QString title(PlainTextBehavior behavior)
{
    switch (behavior) {
    case PlainTextBehavior::clipboardAndQuorin:
        return QStringLiteral("Clipboard and Quorin");
    case PlainTextBehavior::quorinOnly:
        return QStringLiteral("Quorin Only");
    case PlainTextBehavior::off:
        return QStringLiteral("Off");
    }
    // Reached only for a value outside the three cases, such as one cast from an unlisted number;
    // the title is then empty.
    return {};
}

bool appliesToQuorinPastes(PlainTextBehavior behavior)
{
    // Both clipboardAndQuorin and quorinOnly strip formatting from picks; only off leaves them
    // rich.
    return behavior != PlainTextBehavior::off;
}

bool rewritesSystemClipboard(PlainTextBehavior behavior)
{
    // Only clipboardAndQuorin touches the system clipboard; quorinOnly limits plain text to
    // Quorin's own pastes.
    return behavior == PlainTextBehavior::clipboardAndQuorin;
}

QString explanation(PlainTextBehavior behavior)
{
    switch (behavior) {
    case PlainTextBehavior::clipboardAndQuorin:
        return QStringLiteral("Quorin keeps the original rich item in history, then replaces formatting on the system "
                              "clipboard with plain text. Text selected from Quorin is plain too. Images and files are "
                              "unchanged.");
    case PlainTextBehavior::quorinOnly:
        return QStringLiteral("The system clipboard keeps formatting from the source app. Text selected from Quorin "
                              "pastes without formatting, while history retains the original rich item.");
    case PlainTextBehavior::off:
        return QStringLiteral("Formatting is preserved on the system clipboard and when selecting from Quorin. Use "
                              "the configured plain-text modifier for an individual paste.");
    }
    // Same fallback as for the title: an unlisted value gets an empty explanation.
    return {};
}

} // namespace quorin
