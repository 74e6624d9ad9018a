#pragma once

#include "Clients/AppIconClient.h"
#include "Platform/X11/DesktopEntries.h"

#include <memory>
#include <optional>

namespace quorin {

// Icons and names from the applications' desktop entries: the Icon= key
// looked up in the icon theme (or read from its path), drawn into a square
// bitmap of the exact pixel size, and the localised Name=. Both are cached
// for the client's life, failures included. GUI thread.
AppIconClient liveAppIconClient(std::shared_ptr<DesktopEntries> entries = DesktopEntries::shared());

// The bitmap's side: point size times scale, rounded up; nothing unless both
// are finite and positive and their product is finite and at most 2^63.
std::optional<qint64> iconPixelSize(double pointSize, double scale);

} // namespace quorin
