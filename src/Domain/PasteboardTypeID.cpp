/*
 * Tells whether a type identifier exactly equals one of the listed image types.
 */
#include "Domain/PasteboardTypeID.h"

#include <algorithm>

namespace quorin::PasteboardTypeID {

bool isImage(QStringView uti)
{
    return std::any_of(imageTypes.begin(), imageTypes.end(), [&](QLatin1StringView type) { return uti == type; });
}

} // namespace quorin::PasteboardTypeID
