#pragma once

#include "Platform/X11/DesktopEntries.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace quorin {

// The incoming-copy card's line saying where a copy came from: "From " and
// the localised Name= of the application's desktop entry ("From " alone when
// that name is empty), "From " and the id when no entry names it, and
// "From another device" without an id.
QString remoteCopySourceLabel(const std::optional<QString> &applicationID, const DesktopEntries &entries,
                              const QLocale &locale = QLocale());

} // namespace quorin
