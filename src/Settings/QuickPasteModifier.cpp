/*
 * Gives the display name of a quick-paste modifier; a value outside the three cases yields an
 * empty string.
 */
#include "Settings/QuickPasteModifier.h"

namespace quorin {

QString symbol(QuickPasteModifier modifier)
{
    switch (modifier) {
    case QuickPasteModifier::command:
        return QStringLiteral("Ctrl");
    case QuickPasteModifier::option:
        return QStringLiteral("Alt");
    case QuickPasteModifier::control:
        return QStringLiteral("Super");
    }
    return {};
}

} // namespace quorin
