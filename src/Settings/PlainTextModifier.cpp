/*
 * Gives the display name of a plain-text modifier; a value outside both cases yields an empty
 * string.
 */
#include "Settings/PlainTextModifier.h"

namespace quorin {

QString symbol(PlainTextModifier modifier)
{
    switch (modifier) {
    case PlainTextModifier::shift:
        return QStringLiteral("Shift");
    case PlainTextModifier::option:
        return QStringLiteral("Alt");
    }
    return {};
}

} // namespace quorin
